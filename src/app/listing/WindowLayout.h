// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The mailbox window's place, size and column widths, remembered from run to
// run in Ini_Dir/Window.txt: one "name = value" line each (CR LF),
//   window = left top width height
//   maximized = yes
//   columns = w1 w2 w3 w4 w5 w6
// A line that is missing, unknown or out of range is left out on reading, and
// the window keeps its designed place for that part.

#include "app/listing/MessageRowSink.h"

#include <array>
#include <optional>
#include <string>

namespace varnok {

inline constexpr const char* WindowLayoutFileName = "Window.txt";

struct TWindowPlace {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TWindowPlace&, const TWindowPlace&) = default;
};

struct TWindowLayout {
    // The window's frame when not maximised.
    std::optional<TWindowPlace> Place;
    bool Maximized = false;
    std::optional<std::array<int, MessageColumnCount>> ColumnWidths;
    friend bool operator==(const TWindowLayout&, const TWindowLayout&) = default;
};

// Beyond these a remembered value is taken as damaged, not as a choice.
inline constexpr int MaxWindowCoordinate = 100000;
inline constexpr int MaxWindowExtent = 100000;
inline constexpr int MaxColumnWidth = 10000;

// The layout kept in `iniDir` (Windows-1251, as IniDir); nothing where there
// is no file or it cannot be read.
[[nodiscard]] TWindowLayout LoadWindowLayout(const std::string& iniDir);
// Writes it whole (a temporary file renamed over the old one); a failure
// raises the file error, which names the file.
void SaveWindowLayout(const std::string& iniDir, const TWindowLayout& layout);

} // namespace varnok
