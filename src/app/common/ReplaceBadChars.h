// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// File-name character replacement for the mail folder and stored attachments.

#include <string>
#include <string_view>

namespace varnok {

// A text of the same length with each of  " * , / : < > ? \ |  replaced by
// `replacement`; every other character stays.
std::string ReplaceBadChars(std::string_view text, char replacement);

} // namespace varnok
