// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The parameters of a Content-Type or Content-Disposition value, read as mail
// software writes them today: plain (name=token, name="quoted \"string\""),
// RFC 2231 (name*=charset'language'%XX..., and continuations name*0,
// name*1*, ... in number order), RFC 2047 encoded words inside a plain value,
// and 8-bit bytes written straight into it (RFC 6532). What a parameter says
// ends in the program's Windows-1251 text (CharsetToWin.h), or in UTF-8 with
// every character kept (TTextTarget::Utf8).

#include "decode/TextTarget.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

// One parameter as written: its name (without the blanks around it) and its
// value (a quoted string without its quotes and backslash escapes, else the
// text up to the next ";" without the blanks around it).
struct TMimeParameter {
    std::string Name;
    std::string Value;
};

// The parameters after the value's first ";", in the order written. A piece
// without "=" is no parameter. At most MaxMimeParameters are read.
[[nodiscard]] std::vector<TMimeParameter> MimeParameters(std::string_view headerValue);

// The text of the parameter `name` (compared without regard to case), or
// nothing when the value has no parameter of that name in any form. The
// RFC 2231 form wins over the plain one; its pieces are joined in number order
// (a piece missing from the count is skipped), their percent escapes undone
// (an escape cut short stays as written) and read by the charset the first
// piece names. A plain value has its 8-bit bytes read (ReadUnlabelled) and
// then its encoded words decoded (DecodeEncodedWords); a word that cannot be
// decoded leaves the value as it was written.
[[nodiscard]] std::optional<std::string> MimeParameterText(std::string_view headerValue,
                                                           std::string_view name,
                                                           TTextTarget target = TTextTarget::Cp1251);

// 8-bit text whose charset nobody named: UTF-8 when it is well-formed UTF-8,
// else Windows-1251 as it is; in the target's form.
[[nodiscard]] std::string ReadUnlabelled(std::string_view bytes, TTextTarget target = TTextTarget::Cp1251);

// More parameters than any mail program writes; the rest of a value is not
// read.
inline constexpr size_t MaxMimeParameters = 1000;
// RFC 2231 pieces are numbered below this; a higher number is no piece.
inline constexpr unsigned MaxParameterSections = 1000;

} // namespace varnok
