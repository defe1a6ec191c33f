// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/listing/WindowLayout.h"

#include "app/common/SettingLines.h"

#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "platform/FileUtils.h"
#include "platform/StrUtils.h"
#include "platform/StringList.h"

#include <charconv>
#include <vector>

namespace varnok {

namespace {

// The settings folder arrives in Windows-1251 and is turned into UTF-8 here, since file paths are
// spelled in UTF-8.
std::string LayoutPath(const std::string& iniDir) {
    return Cp1251ToUtf8(iniDir) + "/" + WindowLayoutFileName;
}

// Blank-separated decimal integers, each within [low, high]; nothing when a
// word is not one or there are not exactly `count`.
std::optional<std::vector<int>> ReadNumbers(std::string_view text, size_t count, int low, int high) {
    std::vector<int> numbers;
    size_t at = 0;
    while (at < text.size()) {
        // Runs of blanks are skipped, so "1  2" gives two numbers and blanks at either end are
        // allowed.
        while (at < text.size() && text[at] == ' ')
            ++at;
        // Reached only when the text ends in blanks after the last number.
        if (at == text.size())
            break;
        int value = 0;
        const char* first = text.data() + at;
        // from_chars takes a leading minus but not a plus, so "+5" makes the whole line
        // unreadable.
        const auto [stop, error] = std::from_chars(first, text.data() + text.size(), value);
        // A number must end at a blank or at the end of the text: "12x 5" is refused whole, not
        // read as 12.
        if (error != std::errc() || (stop != text.data() + text.size() && *stop != ' ') || value < low ||
            value > high)
            return std::nullopt;
        numbers.push_back(value);
        // Resumes at the blank or the end just after the number.
        at = static_cast<size_t>(stop - text.data());
    }
    if (numbers.size() != count)
        return std::nullopt;
    return numbers;
}

// Single blanks between the numbers, the form ReadNumbers reads back.
std::string JoinNumbers(std::initializer_list<int> numbers) {
    std::string text;
    for (int n : numbers) {
        if (!text.empty())
            text += ' ';
        text += IntToStr(n);
    }
    return text;
}

} // namespace

TWindowLayout LoadWindowLayout(const std::string& iniDir) {
    TWindowLayout layout;
    // A later valid line of the same name replaces an earlier one; an invalid one leaves what came
    // before.
    for (const auto& [name, value] : ReadSettingLines(LayoutPath(iniDir))) {
        if (SameText(name, "window")) {
            // Position within ±100000 each way; width and height must also be at least 1, so "0 0
            // 0 0" is dropped.
            const auto n = ReadNumbers(value, 4, -MaxWindowCoordinate, MaxWindowCoordinate);
            if (n && (*n)[2] >= 1 && (*n)[2] <= MaxWindowExtent && (*n)[3] >= 1 && (*n)[3] <= MaxWindowExtent)
                layout.Place = TWindowPlace{(*n)[0], (*n)[1], (*n)[2], (*n)[3]};
        } else if (SameText(name, "maximized")) {
            // Any value other than "yes", in any case, reads as not maximised.
            layout.Maximized = SameText(value, "yes");
        } else if (SameText(name, "columns")) {
            if (const auto widths = ReadNumbers(value, MessageColumnCount, 0, MaxColumnWidth)) {
                std::array<int, MessageColumnCount> columns{};
                std::copy(widths->begin(), widths->end(), columns.begin());
                layout.ColumnWidths = columns;
            }
        }
    }
    return layout;
}

void SaveWindowLayout(const std::string& iniDir, const TWindowLayout& layout) {
    TStringList lines;
    // With no place, no window line is written, and the next load leaves Place empty too.
    if (layout.Place) {
        const TWindowPlace& p = *layout.Place;
        lines.Add("window = " + JoinNumbers({p.Left, p.Top, p.Width, p.Height}));
    }
    lines.Add(std::string("maximized = ") + (layout.Maximized ? "yes" : "no"));
    if (layout.ColumnWidths) {
        const auto& w = *layout.ColumnWidths;
        lines.Add("columns = " + JoinNumbers({w[0], w[1], w[2], w[3], w[4], w[5]}));
    }
    ReplaceWholeFile(LayoutPath(iniDir), lines.Text());
}

} // namespace varnok
