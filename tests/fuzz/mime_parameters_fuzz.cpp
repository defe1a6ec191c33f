// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Content-Type and Content-Disposition parameters: any value read for its
// file name in every form, and names written by the rules read back whole.

#include "decode/CharsetToWin.h"
#include "decode/MimeParameters.h"
#include "fuzz/FuzzSupport.h"

using namespace varnok;
using namespace varnok::fuzz;

namespace {

std::string PercentEncoded(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += '%';
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view value = AsText(data, size);

    Check(MimeParameters(value).size() <= MaxMimeParameters, "at most the limit of parameters are read");
    // A file name is read from anything without a failure.
    (void)MimeParameterText(value, "filename");
    (void)MimeParameterText(value, "name");

    // Any bytes as an RFC 2231 UTF-8 value read as the UTF-8 reading of them.
    const std::string extended = "attachment; size=1; filename*=UTF-8'ru'" + PercentEncoded(value);
    Check(MimeParameterText(extended, "filename") == CharsetToWin("UTF-8", std::string(value)),
          "an RFC 2231 value reads as its bytes in its charset", extended);

    // A quoted ASCII name without encoded words reads back as written.
    bool plain = value.find("=?") == std::string_view::npos;
    for (char c : value)
        plain = plain && static_cast<unsigned char>(c) < 0x80;
    if (plain) {
        const std::string quoted = "attachment; filename=" + Quoted(value) + "; size=1";
        Check(MimeParameterText(quoted, "filename") == std::string(value), "a quoted name reads back",
              quoted);
    }
    return 0;
}
