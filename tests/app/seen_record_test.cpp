// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The record of what was fetched from an account: read, written whole,
// damaged lines left out with a message, ids gone from the server dropped,
// one process at a time.

#include "app/seen/SeenRecord.h"
#include "platform/Cp1251.h"
#include "platform/FileUtils.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace varnok;

namespace {

using TLines = std::vector<std::string>;

std::string ReadFile(const std::string& path) {
    return ReadWholeFile(path);
}

TEST(SeenRecord, UtcTimesBothWays) {
    EXPECT_EQ(FormatUtcTime(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(FormatUtcTime(1797318902), "2026-12-15T07:15:02Z");
    EXPECT_EQ(ParseUtcTime("2026-12-15T07:15:02Z"), std::optional<std::time_t>(1797318902));
    // Leap days as the calendar has them, each against the system's gmtime.
    for (const char* leap : {"2028-02-29T23:59:59Z", "2000-02-29T00:00:00Z", "1972-02-29T12:00:00Z"}) {
        const std::optional<std::time_t> time = ParseUtcTime(leap);
        ASSERT_TRUE(time) << leap;
        EXPECT_EQ(FormatUtcTime(*time), leap);
    }
    EXPECT_EQ(ParseUtcTime("1970-01-01T00:00:00Z"), std::optional<std::time_t>(0));
    for (const char* bad :
         {"", "2026-12-15 07:15:02Z", "2026-12-15T07:15:02", "2026-02-31T00:00:00Z", "2026-13-01T00:00:00Z",
          "2026-12-15T24:00:00Z", "1969-12-31T23:59:59Z", "2026-02-29T00:00:00Z", "2100-02-29T00:00:00Z",
          "2026-12-15T07:15:0xZ", "+026-12-15T07:15:02Z"})
        EXPECT_EQ(ParseUtcTime(bad), std::nullopt) << bad;
}

TEST(SeenRecord, WrittenWholeAndReadBack) {
    TTempFolder temp;
    const std::string path = temp.Path() + "/record.txt";
    {
        TSeenRecord record(path);
        EXPECT_EQ(record.Size(), 0u);
        record.Add("id-1", 1797318902, "_OT_a_O_one_DATE_");
        record.Add("id-2", 1797318903, "_OT_b_O_\xd0\xb4\xd0\xb2\xd0\xb0_DATE_");
        // An id there already keeps its first time and folder.
        record.Add("id-1", 1797999999, "other");
        const std::string lines = "id-1\t2026-12-15T07:15:02Z\t_OT_a_O_one_DATE_\r\n"
                                  "id-2\t2026-12-15T07:15:03Z\t_OT_b_O_\xd0\xb4\xd0\xb2\xd0\xb0_DATE_\r\n";
        // Each message a line of the journal as it comes; the record whole
        // when flushed, the journal then gone.
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(ReadFile(path + ".journal"), lines);
        record.Flush();
        EXPECT_EQ(ReadFile(path), lines);
        EXPECT_FALSE(std::filesystem::exists(path + ".journal"));
        record.Add("id-3", 1797318904, "three");
    }
    // Closed: the journal's line went into the record.
    EXPECT_EQ(ReadFile(path).substr(ReadFile(path).rfind("id-3")), "id-3\t2026-12-15T07:15:04Z\tthree\r\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    // The new file the record was written through took its name.
    TLines names;
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (TLines{"record.txt", "record.txt.lock"}));
    TSeenRecord again(path);
    EXPECT_EQ(again.Size(), 3u);
    ASSERT_NE(again.Find("id-2"), nullptr);
    EXPECT_EQ(again.Find("id-2")->FirstStored, 1797318903);
    EXPECT_EQ(again.Find("id-2")->Folder, "_OT_b_O_\xd0\xb4\xd0\xb2\xd0\xb0_DATE_");
    EXPECT_EQ(again.Find("id-4"), nullptr);
    EXPECT_TRUE(again.Refused().empty());
}

TEST(SeenRecord, DamagedLinesAreLeftOutAndNamed) {
    TTempFolder temp;
    const std::string path = temp.Path() + "/record.txt";
    const std::string longest(70, 'x');
    {
        std::ofstream file(path, std::ios::binary);
        file << "good\t2026-12-15T07:15:02Z\tfolder\r\n"     // 1
             << "two fields\t2026-12-15T07:15:02Z\r\n"       // 2
             << "a b\t2026-12-15T07:15:02Z\tfolder\r\n"      // 3: a blank in the id
             << longest << "y\t2026-12-15T07:15:02Z\tf\r\n"  // 4: 71 characters
             << "t\t2026-12-15\tfolder\r\n"                  // 5
             << "e\t2026-12-15T07:15:02Z\t\r\n"              // 6: no folder
             << "\r\n"                                       // 7: empty, skipped
             << longest << "\t2026-12-15T07:15:04Z\tlast\n"; // 8: LF alone is a line end too
    }
    TSeenRecord record(path);
    EXPECT_EQ(record.Size(), 2u);
    EXPECT_NE(record.Find("good"), nullptr);
    EXPECT_NE(record.Find(longest), nullptr);
    TLines lines;
    for (const std::string& text : record.Refused())
        lines.push_back(Cp1251ToUtf8(text).substr(0, Cp1251ToUtf8(text).find(" файла")));
    EXPECT_EQ(lines, (TLines{"Строка 2", "Строка 3", "Строка 4", "Строка 5", "Строка 6"}));
    EXPECT_NE(Cp1251ToUtf8(record.Refused()[0]).find(path), std::string::npos);
}

// A run killed after storing messages leaves their lines in the journal;
// the next open takes them in and writes the record whole. A line cut at the
// journal's end, or one whose folder did not reach the disk, is not taken.
TEST(SeenRecord, AJournalLeftBehindIsTakenInAtTheNextOpen) {
    TTempFolder temp;
    const std::string path = temp.Path() + "/record.txt";
    const std::string kept = temp.Path() + "/kept";
    std::filesystem::create_directory(kept);
    std::ofstream(path, std::ios::binary) << "old\t2026-12-01T00:00:00Z\t" << kept << "\r\n";
    std::ofstream(path + ".journal", std::ios::binary)
        << "new\t2026-12-15T07:15:02Z\t" << kept << "\r\n"
        << "old\t2026-12-15T07:15:02Z\t" << kept << "\r\n"              // there already: keeps its time
        << "lost\t2026-12-15T07:15:03Z\t" << temp.Path() << "/gone\r\n" // the folder never made it
        << "cut\t2026-12-15T07:1";
    {
        TSeenRecord record(path);
        EXPECT_TRUE(record.Refused().empty());
        EXPECT_FALSE(std::filesystem::exists(path + ".journal"));
        EXPECT_EQ(ReadFile(path),
                  "new\t2026-12-15T07:15:02Z\t" + kept + "\r\nold\t2026-12-01T00:00:00Z\t" + kept + "\r\n");
    }
    TSeenRecord again(path);
    EXPECT_EQ(again.Size(), 2u);
}

TEST(SeenRecord, IdsGoneFromTheServerLeave) {
    TTempFolder temp;
    const std::string path = temp.Path() + "/record.txt";
    TSeenRecord record(path);
    record.Add("a", 10, "fa");
    record.Add("b", 20, "fb");
    record.Add("c", 30, "fc");
    record.KeepOnly({"c", "new", "a"});
    EXPECT_EQ(ReadFile(path), "a\t1970-01-01T00:00:10Z\tfa\r\nc\t1970-01-01T00:00:30Z\tfc\r\n");
}

TEST(SeenRecord, OneProcessAtATime) {
    TTempFolder temp;
    const std::string path = temp.Path() + "/record.txt";
    {
        TSeenRecord first(path);
        try {
            TSeenRecord second(path, 100);
            ADD_FAILURE() << "a second user of the record";
        } catch (const ESeenRecordError& e) {
            EXPECT_NE(Cp1251ToUtf8(e.what()).find("занят другой копией программы"), std::string::npos);
        }
    }
    TSeenRecord afterwards(path, 100);
    EXPECT_EQ(afterwards.Size(), 0u);
}

TEST(SeenRecord, ARecordTooLargeIsRefused) {
    TTempFolder temp;
    const std::string path = temp.Path() + "/record.txt";
    std::filesystem::resize_file((std::ofstream(path), path), TSeenRecord::MaxRecordBytes + 1);
    EXPECT_THROW(TSeenRecord record(path), ESeenRecordError);
}

TEST(SeenRecord, PathIsSafeForTheFileSystem) {
    EXPECT_EQ(SeenRecordPath("/ini", "pop.example.org", 995, "me@example.org"),
              "/ini/Seen/pop.example.org_995_me@example.org.txt");
    EXPECT_EQ(SeenRecordPath("/ini", "h", 110, "../../etc/x\ty"), "/ini/Seen/h_110_.._.._etc_x_y.txt");
}

} // namespace
