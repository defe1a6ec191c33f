// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// What the list sorts its dates and sizes by, and the window's place and
// column widths as Ini_Dir/Window.txt keeps them.

#include "app/listing/ListSortKeys.h"
#include "app/listing/WindowLayout.h"
#include "platform/Cp1251.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace varnok {
namespace {

TEST(ListSortKeys, DatesOrderByTheMomentWhateverTheirZone) {
    // Earliest first, each written in another zone or form.
    const std::vector<std::string> dates = {
        "Sun, 31 Dec 2023 23:59:00 +0000",
        "Mon, 1 Jan 2024 01:30:00 +0100",  // 00:30 UTC
        "1 Jan 2024 00:45:00 GMT",         // a zone name counts as UTC
        "Sun, 31 Dec 2023 20:00:00 -0500", // 01:00 UTC
        "Mon, 01 Jan 2024 10:00:00 +0930", // 00:30 UTC, as the second
    };
    EXPECT_LT(DateSortKey(dates[0]), DateSortKey(dates[1]));
    EXPECT_LT(DateSortKey(dates[1]), DateSortKey(dates[2]));
    EXPECT_LT(DateSortKey(dates[2]), DateSortKey(dates[3]));
    EXPECT_DOUBLE_EQ(DateSortKey(dates[1]), DateSortKey(dates[4]));
    // Unreadable dates come before every readable one, the empty one too.
    for (const char* unreadable : {"", "yesterday", "Mon, 32 Foo 2024"})
        EXPECT_LT(DateSortKey(unreadable), DateSortKey("1 Jan 1970 00:00:00 +0000")) << unreadable;
}

TEST(ListSortKeys, SizesAreNumbersOrNone) {
    struct TCase {
        const char* Cell;
        int64_t Key;
    };
    const TCase cases[] = {
        {"0", 0},    {"900", 900}, {"10000", 10000}, {"9223372036854775807", INT64_MAX}, {"", -1},
        {"12a", -1}, {"-5", -1},   {" 5", -1},       {"99999999999999999999", -1}};
    for (const TCase& c : cases)
        EXPECT_EQ(SizeSortKey(c.Cell), c.Key) << c.Cell;
}

class WindowLayoutTest : public ::testing::Test {
  protected:
    std::string Dir() const { return Utf8ToCp1251(dir_.Path()); }
    void Write(const std::string& text) const {
        std::ofstream(dir_.Path() + "/" + WindowLayoutFileName, std::ios::binary) << text;
    }
    TTempFolder dir_;
};

TEST_F(WindowLayoutTest, NothingKeptGivesTheDesignedLayout) {
    EXPECT_EQ(LoadWindowLayout(Dir()), TWindowLayout{});
}

TEST_F(WindowLayoutTest, WhatIsSavedComesBack) {
    TWindowLayout layout;
    layout.Place = TWindowPlace{-20, 35, 1280, 700};
    layout.Maximized = true;
    layout.ColumnWidths = std::array<int, MessageColumnCount>{200, 150, 0, 180, 60, 120};
    SaveWindowLayout(Dir(), layout);
    EXPECT_EQ(LoadWindowLayout(Dir()), layout);
}

// A damaged line drops its own part only; the others still count.
TEST_F(WindowLayoutTest, DamagedLinesAreLeftOut) {
    struct TCase {
        const char* Text;
        bool HasPlace;
        bool HasColumns;
    };
    const TCase cases[] = {
        {"window = 10 20 300 200\r\ncolumns = 1 2 3 4 5 6\r\n", true, true},
        {"window = 10 20 300\r\ncolumns = 1 2 3 4 5 6\r\n", false, true},
        {"window = 10 20 0 200\r\ncolumns = 1 2 3 4 5\r\n", false, false},
        {"window = 10 20 300 200 7\r\ncolumns = 1 2 3 4 5 6 7\r\n", false, false},
        {"window = 10 x 300 200\r\ncolumns = 1 2 3 -4 5 6\r\n", false, false},
        {"window = 10 20 300 999999\r\ncolumns = 1 2 3 4 5 99999\r\n", false, false},
        {"window = 10 20 300 99999999999\r\n", false, false},
        {"garbage\r\n\r\nWINDOW=1 2 3 4\r\n", true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        Write(c.Text);
        const TWindowLayout layout = LoadWindowLayout(Dir());
        EXPECT_EQ(layout.Place.has_value(), c.HasPlace);
        EXPECT_EQ(layout.ColumnWidths.has_value(), c.HasColumns);
        EXPECT_FALSE(layout.Maximized);
    }
}

TEST_F(WindowLayoutTest, AFolderThatCannotBeWrittenRaises) {
    const std::string missing = Dir() + "/no such folder";
    EXPECT_ANY_THROW(SaveWindowLayout(missing, TWindowLayout{}));
}

} // namespace
} // namespace varnok
