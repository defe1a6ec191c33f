// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Start-up of the connection dialog: working folders, list files, the boxes.

#include "app/ScriptedDialogs.h"
#include "app/common/ReplaceBadChars.h"
#include "app/common/SharedValues.h"
#include "app/lists/StartTime.h"
#include "app/lists/StartUp.h"
#include "platform/Cp1251.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace varnok {
namespace {

// Builds a broken-down time from calendar numbers. tm_year counts from 1900 and tm_mon from zero,
// so 14 December 2026 becomes tm_year 126, tm_mon 11, tm_mday 14. A tm_isdst of -1 leaves mktime
// to decide whether daylight saving applies.
std::tm MakeTm(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return t;
}

// Converts through mktime in the machine's local zone, so the same numbers give different time_t
// values on different machines. The expected folder names below are written in those same local
// terms.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t = MakeTm(year, month, day, hour, minute, second);
    return std::mktime(&t);
}

// Every call returns the same moment, so the mail folder name a run derives from the start time is
// known in advance.
TStartUp::TClock FixedClock(std::time_t when) {
    return [when] { return when; };
}

// Returns the box's items in their stored order, which is how the tests check the sorting done at
// start-up.
std::vector<std::string> Entries(const TComboBoxContent& box) {
    return box.Items.Lines();
}

// Binary mode keeps lone CR, lone LF and embedded zero bytes exactly as given, which the list-file
// cases depend on. trunc drops what an earlier run wrote. A failed ASSERT here ends only this
// helper.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

// rfind from position 0 matches "mail_" only at the start of a name. The sort makes the result
// independent of directory iteration order.
std::vector<std::string> MailFolders(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_directory() && entry.path().filename().string().rfind("mail_", 0) == 0)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The cases cover all ten replaced characters, characters that must stay, Cp1251 Cyrillic, empty
// text, and an embedded zero byte that neither ends the text nor gets replaced.
TEST(ReplaceBadCharsTest, ReplacesTheTenFileNameCharactersOnly) {
    struct {
        std::string text;
        char replacement;
        std::string expected;
    } cases[] = {
        {"12:30, 1/2", '_', "12_30_ 1_2"},
        {"\"*,/:<>?\\|", '_', "__________"},
        {"a\"b*c,d/e:f<g>h?i\\j|k", '-', "a-b-c-d-e-f-g-h-i-j-k"},
        {"14.12.2026 13:15:02", '_', "14.12.2026 13_15_02"},
        {"keep .;'[]{}!@#$%^&()=+ ~`", '_', "keep .;'[]{}!@#$%^&()=+ ~`"},
        {Utf8ToCp1251("Письмо: тема?"), '_', Utf8ToCp1251("Письмо_ тема_")},
        {"", '_', ""},
        {std::string("a\0:b", 4), '_', std::string("a\0_b", 4)},
    };
    for (const auto& c : cases) {
        // The trace is converted to UTF-8 so the Cyrillic case reads plainly in a failure message.
        SCOPED_TRACE(Cp1251ToUtf8(c.text));
        EXPECT_EQ(ReplaceBadChars(c.text, c.replacement), c.expected);
    }
}

TEST(StartTimeTest, ShortDateBlankLongTimeWithoutTimeAtMidnight) {
    struct {
        const char* name;
        std::tm time;
        const char* dateFormat;
        const char* timeFormat;
        const char* expected;
    } cases[] = {
        {"Russian", MakeTm(2026, 12, 14, 13, 15, 2), "%d.%m.%Y", "%H:%M:%S", "14.12.2026 13:15:02"},
        {"Russian midnight", MakeTm(2026, 12, 14, 0, 0, 0), "%d.%m.%Y", "%T", "14.12.2026"},
        {"one second past midnight", MakeTm(2026, 12, 14, 0, 0, 1), "%d.%m.%Y", "%T", "14.12.2026 00:00:01"},
        {"noon", MakeTm(2026, 12, 14, 12, 0, 0), "%d.%m.%Y", "%T", "14.12.2026 12:00:00"},
        {"C locale", MakeTm(2026, 1, 2, 3, 4, 5), "%m/%d/%y", "%H:%M:%S", "01/02/26 03:04:05"},
        {"12-hour clock", MakeTm(2026, 1, 2, 15, 4, 5), "%m/%d/%Y", "%I:%M:%S %p", "01/02/2026 03:04:05 PM"},
    };
    // The C locale makes %p give "PM" and keeps the expected texts independent of the
    // environment's locale. Exactly midnight drops the time part, while one second past midnight
    // keeps it.
    std::setlocale(LC_TIME, "C");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatStartTime(c.time, c.dateFormat, c.timeFormat), c.expected);
    }
}

// The mail folder's name reads day.month.year, then the time, whatever the
// user's regional formats: those of the C library gave 12_18_26, an American
// or a German locale other orders and separators again.
TEST(StartTimeTest, DayMonthYearAndTimeWhateverTheLocale) {
    // Where the system has none but C, the locales compared with are made
    // for this test from the system's sources.
    TTempFolder made;
    std::optional<TScopedEnvironment> madeLocales;
    // When ru_RU.UTF-8 cannot be selected, ru_RU and en_US locales are built with localedef into
    // the temporary folder. Each command must exit with 0, and LOCPATH is then set for the rest of
    // the test so setlocale looks there.
    if (std::setlocale(LC_TIME, "ru_RU.UTF-8") == nullptr) {
        for (const char* name : {"ru_RU", "en_US"}) {
            const std::string command = std::string("localedef -i ") + name + " -f UTF-8 '" + made.Path() +
                                        "/" + name + ".UTF-8' >/dev/null 2>&1";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
        madeLocales.emplace("LOCPATH", made.Path());
    }
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // setlocale call.
    const std::string saved = std::setlocale(LC_TIME, nullptr);
    const std::time_t afternoon = LocalTime(2026, 12, 18, 14, 5, 9);
    const std::time_t midnight = LocalTime(2026, 12, 18, 0, 0, 0);
    std::vector<std::string> others;
    for (const char* name :
         {"C", "ru_RU.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "en_GB.UTF-8", "fr_FR.UTF-8"}) {
        // Locales the system lacks are skipped. Only the ones actually selected are checked and
        // counted in others.
        if (std::setlocale(LC_TIME, name) == nullptr)
            continue;
        SCOPED_TRACE(name);
        if (std::string(name) != "C")
            others.push_back(name);
        // Whatever the locale, the text is day.month.year and a 24-hour time. ReplaceBadChars
        // turns its colons into underscores, as in the folder name, and at midnight only the date
        // remains.
        EXPECT_EQ(StartTimeText(afternoon), "18.12.2026 14:05:09");
        EXPECT_EQ(ReplaceBadChars(StartTimeText(afternoon), '_'), "18.12.2026 14_05_09");
        EXPECT_EQ(StartTimeText(midnight), "18.12.2026");
    }
    std::setlocale(LC_TIME, saved.c_str());
    // Guards against a pass that compared the C locale alone.
    EXPECT_FALSE(others.empty()) << "no locale but C to compare with";
}

// Each test gets a fresh temporary folder with an empty prog subfolder as the program folder.
class StartUpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::setlocale(LC_TIME, "C");
        // The shared ProgramDir, MailDir and IniDir are reset to "unset", so any other value seen
        // after a run was written by that run.
        ProgramDir = MailDir = IniDir = "unset";
        programDir_ = folder_.Path() + "/prog";
        ASSERT_TRUE(fs::create_directory(programDir_));
    }

    // Runs the creation handler with the dialog's built-in boxes.
    void Run(std::time_t when, const std::string& programDir) {
        // Clearing the recorded dialogs and restoring both built-in boxes lets a test that runs
        // twice see only the second run's messages and entries.
        dialogs_.Shown.clear();
        host_ = BuiltInHostBox();
        user_ = BuiltInUserBox();
        TStartUp startUp(dialogs_, FixedClock(when));
        startUp.FormCreate(programDir, host_, user_);
        // Read after FormCreate, so it reflects whether that run asked the program to end.
        terminate_ = startUp.TerminateRequested();
    }
    void Run(std::time_t when) { Run(when, programDir_); }

    std::string Ini(const std::string& name) const { return programDir_ + "/Ini_Dir/" + name; }

    TTempFolder folder_;
    std::string programDir_;
    TScriptedDialogs dialogs_;
    TComboBoxContent host_;
    TComboBoxContent user_;
    bool terminate_ = false;
    // 13:15:02 local time on 14.12.2026 gives the folder name "mail_14.12.2026 13_15_02".
    const std::time_t start_ = LocalTime(2026, 12, 14, 13, 15, 2);
};

TEST_F(StartUpTest, FirstRunMakesFoldersAndEmptyListsWithOneMessage) {
    Run(start_);

    // Only Hosts.txt is announced; Logins.txt is created without a message.
    EXPECT_EQ(dialogs_.Shown, std::vector<std::string>{"message: создаю hosts.txt"});
    EXPECT_FALSE(terminate_);
    EXPECT_EQ(ProgramDir, programDir_);
    EXPECT_EQ(MailDir, programDir_ + "/mail_14.12.2026 13_15_02");
    EXPECT_EQ(IniDir, programDir_ + "/Ini_Dir");
    // The mail folder waits for the first message stored.
    EXPECT_EQ(MailFolders(programDir_), std::vector<std::string>{});
    ASSERT_TRUE(fs::is_regular_file(Ini("Hosts.txt")));
    ASSERT_TRUE(fs::is_regular_file(Ini("Logins.txt")));
    EXPECT_EQ(fs::file_size(Ini("Hosts.txt")), 0u);
    EXPECT_EQ(fs::file_size(Ini("Logins.txt")), 0u);
    EXPECT_TRUE(host_.Items.Empty());
    EXPECT_EQ(host_.Text, "");
    EXPECT_TRUE(user_.Items.Empty());
    EXPECT_EQ(user_.Text, "");
}

TEST_F(StartUpTest, SecondRunIsSilentNamesANewMailFolderAndShowsTheFirstEntries) {
    Run(start_);
    WriteFile(Ini("Hosts.txt"), "pop.b.ru\r\nPOP.A.ru\r\n");
    WriteFile(Ini("Logins.txt"), "zed\r\nAnna\r\n");

    // 13:15:02 plus 65 seconds is 13:16:07, hence the new folder name.
    Run(start_ + 65);

    EXPECT_TRUE(dialogs_.Shown.empty());
    EXPECT_FALSE(terminate_);
    EXPECT_EQ(MailDir, programDir_ + "/mail_14.12.2026 13_16_07");
    EXPECT_EQ(MailFolders(programDir_), std::vector<std::string>{});
    // Sorted without regard to case, so "POP.A.ru" precedes "pop.b.ru", and the box text takes the
    // first entry.
    EXPECT_EQ(Entries(host_), (std::vector<std::string>{"POP.A.ru", "pop.b.ru"}));
    EXPECT_EQ(host_.Text, "POP.A.ru");
    EXPECT_EQ(Entries(user_), (std::vector<std::string>{"Anna", "zed"}));
    EXPECT_EQ(user_.Text, "Anna");
    // Reading never writes the lists back.
    std::ifstream hosts(Ini("Hosts.txt"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(hosts), {}), "pop.b.ru\r\nPOP.A.ru\r\n");
}

TEST_F(StartUpTest, ListFilesFillTheBoxesInCaseInsensitiveOrder) {
    struct {
        const char* name;
        std::string content;
        std::vector<std::string> entries;
        std::string text;
    } cases[] = {
        {"order of the file is not kept", "b-host\r\nA-host\r\n", {"A-host", "b-host"}, "A-host"},
        {"lone LF lines and an empty entry", "host1\n\nhost2\n", {"", "host1", "host2"}, ""},
        {"lone CR, CR LF, no final break", "c\rb\r\na", {"a", "b", "c"}, "a"},
        {"a zero byte ends the content", std::string("x\r\ny\0z\r\n", 8), {"x", "y"}, "x"},
        {"entries may repeat", "same\r\nsame\r\n", {"same", "same"}, "same"},
        {"no trimming", " b \r\na\r\n", {" b ", "a"}, " b "},
        {"Cyrillic letters without regard to case",
         Utf8ToCp1251("бета\r\nАльфа\r\nГамма\r\n"),
         {Utf8ToCp1251("Альфа"), Utf8ToCp1251("бета"), Utf8ToCp1251("Гамма")},
         Utf8ToCp1251("Альфа")},
        {"empty file", "", {}, ""},
    };
    // The first run creates Ini_Dir and both files, so each case's run shows no message.
    Run(start_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Ini("Hosts.txt"), c.content);
        WriteFile(Ini("Logins.txt"), c.content);
        // Both files hold the same content in each case, so both boxes must end up alike.
        Run(start_);
        EXPECT_TRUE(dialogs_.Shown.empty());
        EXPECT_EQ(Entries(host_), c.entries);
        EXPECT_EQ(host_.Text, c.text);
        EXPECT_EQ(Entries(user_), c.entries);
        EXPECT_EQ(user_.Text, c.text);
    }
}

TEST_F(StartUpTest, UnwritableProgramAndDataFoldersShowEveryMessageInOrderAndEnd) {
    // Root ignores permission bits: a folder below a regular file, or the
    // process file system, cannot be written by anyone.
    WriteFile(folder_.Path() + "/plain-file", "x");
    // A folder below a regular file can never be created, whatever the permissions.
    std::vector<std::string> programDirs = {folder_.Path() + "/plain-file/prog"};
    if (fs::is_directory("/proc/self"))
        programDirs.push_back("/proc");
    // The user's data folder, where the working folders go instead, cannot be made either.
    const std::string dataFolder = folder_.Path() + "/plain-file/data/varnok";
    // The user's data folder also points below the regular file, so the fallback location fails as
    // well.
    TScopedEnvironment dataHome("XDG_DATA_HOME", folder_.Path() + "/plain-file/data");

    for (const std::string& dir : programDirs) {
        SCOPED_TRACE(dir);
        Run(start_, dir);

        const std::string mailDir = dataFolder + "/mail_14.12.2026 13_15_02";
        const std::string iniDir = dataFolder + "/Ini_Dir";
        // Three dialogs, in order: the request to create the folder, the Hosts.txt message, then
        // the error box.
        ASSERT_EQ(dialogs_.Shown.size(), 3u);
        EXPECT_EQ(dialogs_.Shown[0], "message: Создайте папку " + iniDir);
        EXPECT_EQ(dialogs_.Shown[1], "message: создаю hosts.txt");
        // The standard error box names the file and the system's reason.
        const std::string errorStart = "error: Не могу создать файл \"" + iniDir + "/Hosts.txt\". ";
        EXPECT_EQ(dialogs_.Shown[2].substr(0, errorStart.size()), errorStart);
        EXPECT_GT(dialogs_.Shown[2].size(), errorStart.size());
        // Unlike a failing list file, an unusable working folder asks the program to end.
        EXPECT_TRUE(terminate_);
        // The mail folder is never made by start-up, here or on success.
        EXPECT_FALSE(fs::exists(mailDir));
        // The boxes keep what the dialog has built in.
        EXPECT_EQ(Entries(host_), (std::vector<std::string>{"127.0.0.1", "localhost", "pop.yandex.ru"}));
        EXPECT_EQ(host_.Text, "localhost");
        EXPECT_TRUE(user_.Items.Empty());
        EXPECT_EQ(user_.Text, "myuser");
    }
}

TEST_F(StartUpTest, MissingLoginsIsRecreatedSilently) {
    Run(start_);
    WriteFile(Ini("Hosts.txt"), "h1\r\n");
    WriteFile(Ini("Logins.txt"), "someone\r\n");
    ASSERT_TRUE(fs::remove(Ini("Logins.txt")));

    Run(start_ + 1);

    EXPECT_TRUE(dialogs_.Shown.empty());
    ASSERT_TRUE(fs::is_regular_file(Ini("Logins.txt")));
    EXPECT_EQ(fs::file_size(Ini("Logins.txt")), 0u);
    EXPECT_TRUE(user_.Items.Empty());
    EXPECT_EQ(user_.Text, "");
    EXPECT_EQ(host_.Text, "h1");
}

TEST_F(StartUpTest, ListFileErrorSkipsTheRemainingSteps) {
    // Logins.txt is a folder: it can be neither created nor read.
    ASSERT_TRUE(fs::create_directory(programDir_ + "/Ini_Dir"));
    WriteFile(Ini("Hosts.txt"), "h1\r\n");
    ASSERT_TRUE(fs::create_directory(Ini("Logins.txt")));

    Run(start_);

    ASSERT_EQ(dialogs_.Shown.size(), 1u);
    const std::string errorStart = "error: Не могу создать файл \"" + Ini("Logins.txt") + "\". ";
    EXPECT_EQ(dialogs_.Shown[0].substr(0, errorStart.size()), errorStart);
    // This error does not request termination.
    EXPECT_FALSE(terminate_);
    // Hosts.txt is loaded only after Logins.txt is made sure of.
    EXPECT_EQ(host_.Text, "localhost");
    // The three built-in hosts stay, so Hosts.txt was never read.
    EXPECT_EQ(host_.Items.Count(), 3);
    EXPECT_EQ(user_.Text, "myuser");
}

TEST_F(StartUpTest, ExistingIniDirIsKeptAndAMissingHostsIsCreatedWithTheMessage) {
    Run(start_);
    WriteFile(Ini("Logins.txt"), "u\r\n");
    ASSERT_TRUE(fs::remove(Ini("Hosts.txt")));

    // The same start time as the first run gives the same mail folder name.
    Run(start_);

    EXPECT_EQ(dialogs_.Shown, std::vector<std::string>{"message: создаю hosts.txt"});
    EXPECT_EQ(fs::file_size(Ini("Hosts.txt")), 0u);
    EXPECT_EQ(user_.Text, "u");
    // Same second: the run shares the first run's mail folder.
    EXPECT_EQ(MailDir, programDir_ + "/mail_14.12.2026 13_15_02");
}

TEST_F(StartUpTest, StartAtMidnightLeavesTheTimeOut) {
    // Exactly midnight local time gives a folder name with the date alone.
    Run(LocalTime(2026, 12, 14, 0, 0, 0));

    EXPECT_EQ(MailDir, programDir_ + "/mail_14.12.2026");
}

TEST_F(StartUpTest, WindowsCyrillicProgramFolderIsUtf8OnDisk) {
    const std::string utf8Dir = folder_.Path() + "/Почта";
    ASSERT_TRUE(fs::create_directory(utf8Dir));
    // The Cp1251 form of the path is what the program gets as its folder.
    const std::string cp1251Dir = Utf8ToCp1251(utf8Dir);

    Run(start_, cp1251Dir);

    // The shared values keep the Cp1251 form the run was given.
    EXPECT_EQ(ProgramDir, cp1251Dir);
    EXPECT_EQ(IniDir, cp1251Dir + "/Ini_Dir");
    // The file exists under the UTF-8 name, so disk access goes through a converted path.
    EXPECT_TRUE(fs::is_regular_file(utf8Dir + "/Ini_Dir/Hosts.txt"));
    EXPECT_EQ(MailDir, cp1251Dir + "/mail_14.12.2026 13_15_02");
}

TEST(JoinPathTest, OneSeparatorBetweenFolderAndName) {
    EXPECT_EQ(JoinPath("/opt/varnok", "Ini_Dir"), "/opt/varnok/Ini_Dir");
    // A root folder gets no second separator.
    EXPECT_EQ(JoinPath("/", "Ini_Dir"), "/Ini_Dir");
}

} // namespace
} // namespace varnok
