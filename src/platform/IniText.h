// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The INI files of the user's settings (the accounts, the OAuth2 providers):
//
//   # comment (also ";"), whole lines only
//   [name]
//   key = value
//
// read line by line with the checks every such file has; what a section or a
// key means is the caller's.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace varnok {

struct TIniLine {
    int Number = 0;
    bool Section = false;
    // The section's name (blanks around it dropped; may be empty: the caller
    // says what an empty name is), or the key.
    std::string Name;
    // A key's value: blanks around it dropped, never empty.
    std::string_view Value;
};

struct TIniReading {
    size_t MaxLineLength = 4096;
    // Whether a key is one of the file's; all are when unset.
    std::function<bool(std::string_view key)> KnownKey;
    // Each section line and each key line that passed the checks, in order.
    std::function<void(const TIniLine& line)> OnLine;
    // Called with the line number and the reason; must raise.
    std::function<void(int number, const std::string& why)> Fail;
};

// Reads `text` (LF or CR LF lines). Fails on a line longer than
// MaxLineLength, a section line without "]", a line that is neither a
// section nor "key = value", a key before the first section, an unknown key,
// a key repeated in its section, an empty value.
void ReadIniText(std::string_view text, const TIniReading& reading);

} // namespace varnok
