// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A header's value as the mailbox list and the stored files show it: the
// header line's name, a colon, and the value after any blanks and TABs, with
// the header's continuation lines appended.

#include "message/HeaderList.h"

#include <string>
#include <string_view>

namespace varnok {

// The first entry whose name (the text before its first ":") is `name`,
// without regard to case, gives the first line: the text after that colon
// without its leading blanks and TABs ("Subject:One" and "Subject:\tOne" are
// "One"). Each continuation entry after it (first character blank or TAB)
// adds one blank and its text without the leading blanks and TABs; an entry
// with nothing else adds nothing. Empty when no entry has the name.
[[nodiscard]] std::string HeaderValue(const TIdHeaderList& headers, std::string_view name);

} // namespace varnok
