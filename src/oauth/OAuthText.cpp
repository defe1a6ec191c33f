// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "oauth/OAuthText.h"

#include "platform/Cp1251.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace varnok {

namespace {

// The byte is passed as unsigned char, so a byte above 0x7F never reaches std::isalnum as a
// negative value.
bool IsUnreserved(unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

// Returns -1 for a non-hex character, so callers test ">= 0" first. Both cases of A-F are
// accepted.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Lowers byte by byte with std::tolower. It is used for the case-insensitive scheme and host
// comparisons below.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// Each byte is written as "%" and two upper-case hex digits for its high and low halves. A blank
// (0x20) gives "%20", and the UTF-8 bytes 0xC3 0xA9 give "%C3%A9". The byte "+" is encoded as well
// ("%2B"), so PercentDecode never turns it into a blank.
std::string PercentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // "&" goes only between fields, and an empty list gives an empty string.
        if (!out.empty())
            out += '&';
        out += PercentEncode(name) + '=' + PercentEncode(value);
    }
    return out;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // Reached only when both following characters are hex digits. "%4" at the end of the
            // text and "%zz" fall to the last branch and are copied unchanged. The decoded byte
            // may be any value, NUL included.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> fields;
    // The loop runs once more at pos == size so that the field after the last "&" is read.
    // std::min turns npos into the end of the text. For example, "a=1&&b" yields ("a","1") and
    // ("b",""), and the empty middle field is skipped.
    for (size_t pos = 0; pos <= query.size();) {
        const size_t amp = std::min(query.find('&', pos), query.size());
        const std::string_view field = query.substr(pos, amp - pos);
        pos = amp + 1;
        if (field.empty())
            continue;
        // Only the first "=" splits, so "a=b=c" gives the name "a" and the value "b=c".
        const size_t eq = field.find('=');
        if (eq == std::string_view::npos)
            fields.emplace_back(PercentDecode(field), "");
        else
            fields.emplace_back(PercentDecode(field.substr(0, eq)), PercentDecode(field.substr(eq + 1)));
    }
    return fields;
}

std::string PrintableServerText(std::string_view text, size_t limit) {
    std::string out;
    size_t characters = 0;
    bool blank = false;
    while (!text.empty()) {
        const TUtf8Sequence s = ReadUtf8Sequence(text);
        const std::string_view bytes = text.substr(0, s.Length);
        text.remove_prefix(s.Length);
        const bool isChar = s.Kind == TUtf8Sequence::TKind::Character;
        const char32_t cp = s.CodePoint;
        // A blank is only remembered here. It is written just before the next visible character,
        // so leading and trailing blanks vanish and a run such as " \r\n\t" inside the text
        // becomes one blank.
        if (isChar && (cp == ' ' || cp == '\t' || cp == '\r' || cp == '\n')) {
            blank = !out.empty();
            continue;
        }
        // A pending blank counts toward the limit, and "..." itself does not. With limit 3, "abcd"
        // gives "abc..." while "abc" comes back unchanged.
        if (characters + (blank ? 1 : 0) >= limit) {
            out += "...";
            return out;
        }
        if (blank) {
            out += ' ';
            ++characters;
            blank = false;
        }
        // C0 and C1 controls, DEL, and the bidirectional overrides that
        // could make a message read otherwise than it is.
        const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || (cp >= 0x202A && cp <= 0x202E) ||
                             (cp >= 0x2066 && cp <= 0x2069);
        // A refused character and an ill-formed sequence each become one "?", whatever their byte
        // length, and each counts as one character.
        if (isChar && !control)
            out.append(bytes);
        else
            out += '?';
        ++characters;
    }
    return out;
}

// "LOCALHOST" matches because of Lower. For IPv6, only the exact spelling "::1" counts.
bool IsLoopbackHost(std::string_view host) {
    const std::string lower = Lower(host);
    if (lower == "localhost" || lower == "::1")
        return true;
    // 127.0.0.0/8 written as four decimal numbers.
    if (lower.rfind("127.", 0) != 0)
        return false;
    int parts = 0;
    size_t pos = 0;
    while (pos <= lower.size()) {
        const size_t dot = lower.find('.', pos);
        const std::string part = lower.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos)
            break;
        pos = dot + 1;
    }
    return parts == 4;
}

TEndpointUrl CheckEndpointUrl(std::string_view url) {
    // Bytes up to the blank, and DEL, are refused before any parsing. Bytes above 0x7F pass this
    // test.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7F')
            throw std::invalid_argument("в адресе пробел или управляющий символ");
    TEndpointUrl parts;
    const size_t colon = url.find("://");
    if (colon == std::string_view::npos)
        throw std::invalid_argument("адрес не начинается с https://");
    parts.Scheme = Lower(url.substr(0, colon));
    if (parts.Scheme != "https" && parts.Scheme != "http")
        throw std::invalid_argument("адрес не начинается с https://");
    const std::string_view rest = url.substr(colon + 3);
    // The authority ends at the first "/", "?" or "#", or at the end of the address. Any "@" in it
    // would be a user name or password.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos)
        throw std::invalid_argument("в адресе имя пользователя или пароль");
    std::string_view host = authority;
    std::string_view port;
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos)
            throw std::invalid_argument("в адресе нет \"]\" после адреса IPv6");
        const std::string_view after = host.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            throw std::invalid_argument("после адреса IPv6 не порт");
        port = after.empty() ? after : after.substr(1);
        host = host.substr(1, close - 1);
    } else if (const size_t sep = host.rfind(':'); sep != std::string_view::npos) {
        port = host.substr(sep + 1);
        host = host.substr(0, sep);
    }
    // Passing this check also means the authority is not empty, which authority.back() below
    // relies on.
    if (host.empty())
        throw std::invalid_argument("в адресе нет имени сервера");
    parts.Host = std::string(host);
    if (!port.empty() || authority.back() == ':') {
        // Allowing at most five digits keeps std::stoi in range. Port 0 and ports above 65535 are
        // refused.
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoi(std::string(port)) == 0 || std::stoi(std::string(port)) > 65535)
            throw std::invalid_argument("порт в адресе - не число от 1 до 65535");
        parts.Port = std::stoi(std::string(port));
    }
    if (parts.Scheme == "http" && !IsLoopbackHost(parts.Host))
        throw std::invalid_argument("адрес http:// без шифрования допустим только для 127.0.0.1, ::1 и "
                                    "localhost; для " +
                                    parts.Host + " нужен https://");
    return parts;
}

} // namespace varnok
