// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "message/EncodedWords.h"
#include "message/Iso2022Jp.h"

#include "decode/CodecTables.h"
#include "platform/Exceptions.h"
#include "platform/StrUtils.h"

#include <array>
#include <cstdlib>
#include <vector>

namespace varnok {

namespace {

constexpr size_t kMaxEncodedWord = 75;
using codec::kBase64Alphabet;

// Header words are read leniently: a byte outside the base64 alphabet (the
// pad included) counts as 0, and a bad hexadecimal digit leaves the escape.
unsigned Base64Value(char c) {
    const int8_t v = codec::Base64Value(c);
    return v == codec::kNotInAlphabet ? 0u : static_cast<unsigned>(v);
}

int HexValue(char c) {
    return codec::HexDigitValue(c);
}

// Finds "=?" followed by prefix (upper case) without regard to case.
size_t FindWordStart(std::string_view h, std::string_view prefix, size_t from) {
    for (size_t i = h.find("=?", from); i != std::string_view::npos; i = h.find("=?", i + 1)) {
        if (h.size() - i - 2 < prefix.size())
            return std::string_view::npos;
        bool match = true;
        for (size_t k = 0; k < prefix.size() && match; ++k)
            match = UpCaseChar(h[i + 2 + k]) == prefix[k];
        if (match)
            return i;
    }
    return std::string_view::npos;
}

// Repeated forward searches for one needle. As long as the starting points
// never move backwards, no byte is scanned twice.
class TForwardFinder {
  public:
    TForwardFinder(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}
    size_t Find(size_t from) {
        if (!used_ || from < lastFrom_ || (found_ != std::string_view::npos && from > found_)) {
            found_ = from >= text_.size() ? std::string_view::npos : text_.find(needle_, from);
            lastFrom_ = from;
            used_ = true;
        }
        return found_;
    }

  private:
    std::string_view text_;
    std::string_view needle_;
    size_t lastFrom_ = 0;
    size_t found_ = std::string_view::npos;
    bool used_ = false;
};

// Decodes data, the text of a word after its encoding letter up to the "?"
// of its closing "?=" (at end).
void DecodeQ(std::string_view h, size_t begin, size_t end, std::string& out) {
    for (size_t i = begin; i < end; ++i) {
        const char c = h[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < end) {
            const int hi = HexValue(h[i + 1]);
            const int lo = HexValue(h[i + 2]);
            if (hi < 0 || lo < 0)
                throw EConvertError::InvalidInteger("$" + std::string(h.substr(i + 1, 2)));
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
}

// Base64 over whole groups of four; the closing "?=" takes part in the
// grouping, as a shorter tail is ignored. Foreign characters count as 0.
void DecodeB(std::string_view data, std::string& out) {
    for (size_t i = 0; i + 4 <= data.size(); i += 4) {
        const unsigned v = Base64Value(data[i]) << 18 | Base64Value(data[i + 1]) << 12 |
                           Base64Value(data[i + 2]) << 6 | Base64Value(data[i + 3]);
        out += static_cast<char>((v >> 16) & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
        out += static_cast<char>(v & 0xFF);
    }
}

// A stretch of the text that holds decoded bytes: never scanned again, so a
// decoded text is never decoded a second time.
struct TSpan {
    size_t begin;
    size_t end;
};

// Decodes every well-formed word whose charset begins with prefix, left to
// right; a word must lie wholly outside the given decoded spans. Returns the
// new text and appends the spans it decoded (positions in the new text).
std::string DecodePass(std::string_view h, std::string_view prefix, const std::vector<TSpan>& decoded,
                       std::vector<TSpan>& newDecoded) {
    std::string out;
    out.reserve(h.size());
    TForwardFinder charsetEnd(h, "?");
    TForwardFinder letterEnd(h, "?");
    TForwardFinder wordEnd(h, "?=");
    size_t copied = 0;  // h[0..copied) is in out
    size_t spanIdx = 0; // first decoded span that does not end before the search point
    size_t a = FindWordStart(h, prefix, 0);
    while (a != std::string_view::npos) {
        while (spanIdx < decoded.size() && decoded[spanIdx].end <= a)
            ++spanIdx;
        // A word must end before the next decoded span; one that starts
        // inside a span can never do so.
        const size_t limit = spanIdx < decoded.size() ? decoded[spanIdx].begin : h.size();
        const size_t b1 = charsetEnd.Find(a + 5);
        const size_t b2 = b1 == std::string_view::npos ? b1 : letterEnd.Find(b1 + 1);
        const size_t c = b2 == std::string_view::npos ? b2 : wordEnd.Find(b2 + 1);
        if (c == std::string_view::npos || c + 2 > limit) {
            a = FindWordStart(h, prefix, a + 1);
            continue;
        }

        out.append(h.substr(copied, a - copied));
        const size_t start = out.size();
        const std::string_view charset = h.substr(a + 2, b1 - a - 2);
        const char letter = h[b1 + 1];
        // Decoded straight into the result; only ISO-2022-JP needs a detour.
        const bool jis = SameText(charset, "ISO-2022-JP");
        std::string jisBytes;
        std::string& target = jis ? jisBytes : out;
        if (letter == 'Q' || letter == 'q')
            DecodeQ(h, b2 + 1, c, target);
        else
            DecodeB(h.substr(b2 + 1, c + 1 - b2), target);
        if (jis)
            out += JisToShiftJis(jisBytes);
        newDecoded.push_back({start, out.size()});
        copied = c + 2;
        a = FindWordStart(h, prefix, copied);
    }
    out.append(h.substr(copied));
    return out;
}

bool IsWordSeparator(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

void AppendHex(std::string& out, unsigned char b) {
    out += codec::kQpEscape;
    out += codec::kUpperHexDigits[b >> 4];
    out += codec::kUpperHexDigits[b & 0x0F];
}

class TWordEncoder {
  public:
    TWordEncoder(std::string_view specials, char letter, std::string_view charSet)
        : begin_("=?" + std::string(charSet) + "?" + letter + "?"), q_(letter == 'Q' || letter == 'q') {
        for (int b = 0; b < 32; ++b)
            encode_[b] = true;
        for (int b = 127; b < 256; ++b)
            encode_[b] = true;
        for (char c : specials)
            encode_[static_cast<unsigned char>(c)] = true;
        escape_ = encode_;
        escape_['='] = escape_['?'] = escape_['_'] = true;
    }

    bool NeedsEncoding(char c) const { return encode_[static_cast<unsigned char>(c)]; }

    // Appends the bytes as encoded words of at most 75 characters, each
    // continuation on a new line starting with TAB.
    void Encode(std::string_view bytes, std::string& out) const {
        out += begin_;
        size_t n = begin_.size() + 2;
        bool empty = true;
        auto room = [&](size_t len) {
            // Fold only a word that holds something: an overlong charset
            // name must not produce empty words.
            if (n + len > kMaxEncodedWord && !empty) {
                out += "?=\r\n\t";
                out += begin_;
                n = begin_.size() + 2;
            }
            n += len;
            empty = false;
        };
        if (q_) {
            for (char c : bytes) {
                const auto b = static_cast<unsigned char>(c);
                if (c == ' ') {
                    room(1);
                    out += '_';
                } else if (!escape_[b]) {
                    room(1);
                    out += c;
                } else {
                    room(3);
                    AppendHex(out, b);
                }
            }
        } else {
            for (size_t i = 0; i < bytes.size(); i += 3) {
                room(4);
                const size_t len = std::min<size_t>(3, bytes.size() - i);
                unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
                if (len > 1)
                    v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
                if (len > 2)
                    v |= static_cast<unsigned char>(bytes[i + 2]);
                out += kBase64Alphabet[(v >> 18) & 63];
                out += kBase64Alphabet[(v >> 12) & 63];
                out += len > 1 ? kBase64Alphabet[(v >> 6) & 63] : codec::kBase64Pad;
                out += len > 2 ? kBase64Alphabet[v & 63] : codec::kBase64Pad;
            }
        }
        out += "?=";
    }

  private:
    std::string begin_;
    bool q_;
    std::array<bool, 256> encode_{};
    std::array<bool, 256> escape_{};
};

std::string QuotedName(std::string_view name) {
    std::string r = "\"";
    for (char c : name) {
        if (c == '\\' || c == '"')
            r += '\\';
        r += c;
    }
    r += '"';
    return r;
}

} // namespace

std::string DecodeHeaderWords(std::string_view value) {
    // ISO words first, then WINDOWS words; text decoded by the first pass is
    // left alone by the second.
    std::vector<TSpan> isoSpans;
    std::vector<TSpan> unused;
    const std::string afterIso = DecodePass(value, "ISO", {}, isoSpans);
    std::string h = DecodePass(afterIso, "WINDOWS", isoSpans, unused);
    std::erase(h, '\0');
    return h;
}

std::string EncodeHeaderWords(std::string_view text, std::string_view specials, char headerEncoding,
                              TTransfer transfer, std::string_view charSet) {
    std::string s = transfer == TTransfer::iso2022jp ? ShiftJisToJis(text) : std::string(text);
    if (headerEncoding == '8')
        return s;

    const TWordEncoder encoder(specials, headerEncoding, charSet);
    std::string out;
    out.reserve(s.size() + s.size() / 2);
    constexpr size_t kNone = std::string::npos;
    size_t pending = kNone; // start of the first word of a stretch to encode
    size_t i = 0;
    while (i < s.size()) {
        const size_t runStart = i;
        while (i < s.size() && IsWordSeparator(s[i]))
            ++i;
        const size_t wordStart = i;
        bool needs = false;
        while (i < s.size() && !IsWordSeparator(s[i])) {
            needs = needs || encoder.NeedsEncoding(s[i]);
            ++i;
        }
        if (needs) {
            if (pending == kNone) {
                out.append(s, runStart, wordStart - runStart);
                pending = wordStart;
            }
        } else {
            if (pending != kNone) {
                encoder.Encode(std::string_view(s).substr(pending, runStart - pending), out);
                pending = kNone;
            }
            out.append(s, runStart, i - runStart);
        }
    }
    if (pending != kNone)
        encoder.Encode(std::string_view(s).substr(pending), out);
    return out;
}

std::string EncodeAddressForHeader(const TIdEMailAddressItem& item, char headerEncoding, TTransfer transfer,
                                   std::string_view charSet) {
    const std::string& name = item.Name();
    if (name.empty())
        return item.Address();
    bool plain = true;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        plain = plain && b >= 32 && b <= 126;
    }
    const std::string shown =
        plain ? QuotedName(name)
              : EncodeHeaderWords(name, AddressNameSpecials, headerEncoding, transfer, charSet);
    return shown + " <" + item.Address() + ">";
}

std::string EncodeAddressListForHeader(const TIdEMailAddressList& list, char headerEncoding,
                                       TTransfer transfer, std::string_view charSet) {
    std::string out;
    for (int i = 0; i < list.Count(); ++i) {
        if (i > 0)
            out += ", ";
        out += EncodeAddressForHeader(list[i], headerEncoding, transfer, charSet);
    }
    return out;
}

void HeaderEncodingForLocale(std::string_view localeName, TTransfer& VTransferHeader, char& VHeaderEncoding,
                             std::string& VCharSet) {
    // language[_territory][.codeset][@modifier]
    const size_t langEnd = localeName.find_first_of("_.@");
    const std::string language = LowerCase(localeName.substr(0, langEnd));
    std::string territory;
    if (langEnd != std::string_view::npos && localeName[langEnd] == '_') {
        const std::string_view rest = localeName.substr(langEnd + 1);
        territory = UpperCase(rest.substr(0, rest.find_first_of(".@")));
    }

    VTransferHeader = TTransfer::bit8;
    VHeaderEncoding = 'B';
    if (language == "zh") {
        VCharSet = territory == "CN" ? "GB2312" : "Big5";
    } else if (language == "ja") {
        VCharSet = "ISO-2022-JP";
        VTransferHeader = TTransfer::iso2022jp;
    } else if (language == "ko") {
        VCharSet = "EUC-KR";
    } else {
        VCharSet = "ISO-8859-1";
        VHeaderEncoding = 'Q';
    }
}

std::string SystemLocaleName() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

void DefaultHeaderEncoding(TTransfer& VTransferHeader, char& VHeaderEncoding, std::string& VCharSet) {
    HeaderEncodingForLocale(SystemLocaleName(), VTransferHeader, VHeaderEncoding, VCharSet);
}

void PrepareHeaderEncoding(TIdMessage* sender, const TIdInitializeIsoEvent& onInitializeISO,
                           TTransfer& VTransferHeader, char& VHeaderEncoding, std::string& VCharSet) {
    DefaultHeaderEncoding(VTransferHeader, VHeaderEncoding, VCharSet);
    if (onInitializeISO)
        onInitializeISO(sender, VTransferHeader, VHeaderEncoding, VCharSet);
}

} // namespace varnok
