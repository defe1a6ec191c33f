// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"

#include "platform/StrUtils.h"

namespace varnok {

namespace {

bool Contains(std::string_view s, std::string_view what) {
    return s.find(what) != std::string_view::npos;
}

} // namespace

std::string DecodeBodyText(std::string_view transferEncoding, std::string_view charset, std::string text) {
    // Both encodings are tested; a value naming both gets both, in this order.
    if (Contains(transferEncoding, "quoted-printable"))
        DecodeQP(text);
    if (Contains(transferEncoding, "base64"))
        text = DecodeBase64(text);
    if (Contains(charset, "koi8-r") || Contains(charset, "KOI8-R"))
        KoiToWin(text);
    if (Contains(charset, "utf-8") || Contains(charset, "UTF-8"))
        text = Utf8ToWin(text);
    return text;
}

std::string GetCharset(std::string_view contentType) {
    const std::string upper = UpperCase(contentType);
    if (!Contains(upper, "CHARSET"))
        return {};
    for (const char* name : {"KOI8-R", "UTF-8", "WINDOWS-1251", "ISO-8859-1"})
        if (Contains(upper, name))
            return name;
    return {};
}

} // namespace varnok
