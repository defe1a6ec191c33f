// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The fetch's choices the mailbox window remembers from run to run:
// Ini_Dir/Settings.txt, one "name = value" line each (CR LF). Only
// "utf8 = yes" or "utf8 = no" so far; other lines are left alone on reading.

#include <string>

namespace varnok {

inline constexpr const char* FetchSettingsFileName = "Settings.txt";

struct TFetchSettings {
    // "Сохранять тексты в UTF-8".
    bool TextsInUtf8 = false;
};

// The settings kept in `iniDir` (Windows-1251, as IniDir); the defaults
// where there is no file, or it cannot be read, or a line says nothing
// known.
[[nodiscard]] TFetchSettings LoadFetchSettings(const std::string& iniDir);
// Writes them whole (a temporary file renamed over the old one); a failure
// raises the file error, which names the file (ErrorBoxText shows it).
void SaveFetchSettings(const std::string& iniDir, const TFetchSettings& settings);

} // namespace varnok
