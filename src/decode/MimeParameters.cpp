// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/MimeParameters.h"

#include "decode/CharsetToWin.h"
#include "decode/CodecTables.h"
#include "decode/DecodingModule.h"
#include "platform/Exceptions.h"
#include "platform/StrUtils.h"
#include "platform/Utf8.h"

#include <map>

namespace varnok {

namespace {

constexpr size_t npos = std::string_view::npos;

bool IsSpace(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// "%XY" becomes the byte XY; a "%" without two hexadecimal digits after it
// stays as it is written.
std::string Unpercent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const int high = i + 2 < text.size() && text[i] == '%' ? codec::HexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? codec::HexDigitValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Bytes in the charset an RFC 2231 value names, as the program's text. A
// charset that is not read (none, US-ASCII, one unknown here) leaves the
// bytes unlabelled.
std::string CharsetText(std::string_view charset, std::string bytes, TTextTarget target) {
    if (charset.empty())
        return ReadUnlabelled(bytes, target);
    TCharsetToWin converter(charset, target);
    if (converter.ReadsAsItIs())
        return NamesWindows1251(charset) ? Cp1251InTarget(std::move(bytes), target)
                                         : ReadUnlabelled(bytes, target);
    std::string text;
    text.reserve(bytes.size());
    converter.Convert(bytes, text);
    converter.Finish(text);
    return text;
}

// One piece of an RFC 2231 value.
struct TPiece {
    std::string_view Value;
    bool Extended; // written with "*": percent-encoded
};

// What the parameter name says of `name`: the plain parameter, the whole
// RFC 2231 one ("name*"), or piece n of a continued one ("name*n",
// "name*n*").
enum class TForm { Other, Plain, Whole, Piece };

TForm FormOf(std::string_view written, std::string_view name, unsigned& number, bool& extended) {
    if (written.size() < name.size() || !SameText(written.substr(0, name.size()), name))
        return TForm::Other;
    std::string_view rest = written.substr(name.size());
    if (rest.empty())
        return TForm::Plain;
    if (rest.front() != '*')
        return TForm::Other;
    rest.remove_prefix(1);
    if (rest.empty())
        return TForm::Whole;
    extended = rest.back() == '*';
    if (extended)
        rest.remove_suffix(1);
    if (rest.empty())
        return TForm::Other;
    number = 0;
    for (char c : rest) {
        if (c < '0' || c > '9')
            return TForm::Other;
        number = number * 10 + static_cast<unsigned>(c - '0');
        if (number >= MaxParameterSections)
            return TForm::Other;
    }
    return TForm::Piece;
}

// The pieces of an RFC 2231 value joined: the extended ones are
// percent-encoded, and the first, when it is piece 0, names the charset
// (charset'language'); without piece 0 the bytes are unlabelled.
std::string JoinPieces(const std::vector<TPiece>& pieces, bool fromPieceZero, TTextTarget target) {
    std::string_view charset;
    std::string bytes;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string_view value = pieces[i].Value;
        if (!pieces[i].Extended) {
            bytes.append(value);
            continue;
        }
        if (i == 0 && fromPieceZero) {
            const size_t first = value.find('\'');
            const size_t second = first == npos ? npos : value.find('\'', first + 1);
            if (second != npos) {
                charset = value.substr(0, first);
                value.remove_prefix(second + 1);
            }
        }
        bytes.append(Unpercent(value));
    }
    return CharsetText(charset, std::move(bytes), target);
}

// A plain value: its own 8-bit bytes, then its encoded words.
std::string PlainText(std::string_view value, TTextTarget target) {
    std::string text = ReadUnlabelled(value, target);
    try {
        return target == TTextTarget::Utf8 ? DecodeEncodedWordsInUtf8(text) : DecodeEncodedWords(text);
    } catch (const EConvertError&) {
        // A name stays a name even when one of its words is broken.
        return text;
    }
}

} // namespace

std::vector<TMimeParameter> MimeParameters(std::string_view headerValue) {
    std::vector<TMimeParameter> parameters;
    size_t i = headerValue.find(';');
    while (i != npos && i < headerValue.size() && parameters.size() < MaxMimeParameters) {
        // i stands on the ";" before the next parameter.
        const size_t nameStart = i + 1;
        const size_t equals = headerValue.find_first_of("=;", nameStart);
        if (equals == npos)
            break;
        if (headerValue[equals] == ';') {
            i = equals;
            continue;
        }
        TMimeParameter parameter{Trim(headerValue.substr(nameStart, equals - nameStart)), {}};
        size_t v = equals + 1;
        while (v < headerValue.size() && IsSpace(headerValue[v]))
            ++v;
        if (v < headerValue.size() && headerValue[v] == '"') {
            // A quoted string; a backslash takes the character after it.
            for (++v; v < headerValue.size() && headerValue[v] != '"'; ++v) {
                if (headerValue[v] == '\\' && v + 1 < headerValue.size())
                    ++v;
                parameter.Value += headerValue[v];
            }
            i = headerValue.find(';', v);
        } else {
            i = headerValue.find(';', v);
            parameter.Value = Trim(headerValue.substr(v, i == npos ? npos : i - v));
        }
        if (!parameter.Name.empty())
            parameters.push_back(std::move(parameter));
    }
    return parameters;
}

std::optional<std::string> MimeParameterText(std::string_view headerValue, std::string_view name,
                                             TTextTarget target) {
    const std::vector<TMimeParameter> parameters = MimeParameters(headerValue);
    const TMimeParameter* plain = nullptr;
    const TMimeParameter* whole = nullptr;
    std::map<unsigned, TPiece> pieces; // the first of a number wins
    for (const TMimeParameter& parameter : parameters) {
        unsigned number = 0;
        bool extended = false;
        switch (FormOf(parameter.Name, name, number, extended)) {
        case TForm::Plain:
            if (plain == nullptr)
                plain = &parameter;
            break;
        case TForm::Whole:
            if (whole == nullptr)
                whole = &parameter;
            break;
        case TForm::Piece:
            pieces.emplace(number, TPiece{parameter.Value, extended});
            break;
        case TForm::Other:
            break;
        }
    }
    if (whole != nullptr)
        return JoinPieces({TPiece{whole->Value, true}}, true, target);
    if (!pieces.empty()) {
        std::vector<TPiece> ordered;
        ordered.reserve(pieces.size());
        for (const auto& [number, piece] : pieces)
            ordered.push_back(piece);
        return JoinPieces(ordered, pieces.begin()->first == 0, target);
    }
    if (plain != nullptr)
        return PlainText(plain->Value, target);
    return std::nullopt;
}

std::string ReadUnlabelled(std::string_view bytes, TTextTarget target) {
    size_t i = 0;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    if (i == bytes.size())
        return std::string(bytes);
    for (size_t at = i; at < bytes.size();) {
        const TUtf8Sequence sequence = ReadUtf8Sequence(bytes.substr(at));
        if (sequence.Kind != TUtf8Sequence::TKind::Character)
            return Cp1251InTarget(std::string(bytes), target);
        at += sequence.Length;
    }
    return target == TTextTarget::Utf8 ? std::string(bytes) : Utf8ToWin(bytes);
}

} // namespace varnok
