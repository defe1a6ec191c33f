// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A header's value as the mailbox list and the stored files show it: found the
// way the "Name=value" copy of the header lines finds it, with the header's
// continuation lines appended.

#include "message/HeaderList.h"

#include <string>
#include <string_view>

namespace varnok {

// The first entry whose "Name=value" form (ToNameValueList) has `name`, without
// regard to case, before its first "=" gives the first line: the text after
// that "=". Each continuation entry after it (first character blank or TAB)
// adds one blank and its text without the leading blanks and TABs; an entry
// with nothing else adds nothing. Empty when no entry has the name.
[[nodiscard]] std::string HeaderValue(const TIdHeaderList& headers, std::string_view name);

} // namespace varnok
