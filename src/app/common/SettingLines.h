// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The windows' small settings files in Ini_Dir: one "name = value" line each
// (CR LF), blanks around both trimmed; a line without "=" is left out.

#include <string>
#include <utility>
#include <vector>

namespace varnok {

using TSettingLine = std::pair<std::string, std::string>;

// The file's lines as names and values, in order; none where there is no
// file or it cannot be read (the settings then keep their defaults).
[[nodiscard]] std::vector<TSettingLine> ReadSettingLines(const std::string& path);

} // namespace varnok
