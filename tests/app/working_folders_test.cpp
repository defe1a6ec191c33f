// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Where the working folders go: beside a program in a folder of its own that
// it may write, else in the user's data folder (XDG base directory rules);
// and where "Помощь" finds the help file of an installed program.

#include "app/ScriptedDialogs.h"
#include "app/common/HelpFile.h"
#include "app/common/SharedValues.h"
#include "app/lists/StartUp.h"
#include "app/menu/MenuCommands.h"
#include "platform/Cp1251.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace varnok {
namespace {

// Writes content as given, replacing any file already there; an ASSERT in a void helper ends only
// this helper, so the calling test carries on after a failed write.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

// The permission bits of a folder (UTF-8 path), or -1 when it is missing.
int Mode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    // Masking with 07777 keeps the setuid, setgid and sticky bits, so a sticky folder would not
    // compare as 0777.
    return static_cast<int>(st.st_mode & 07777);
}

// An installation under `prefix`: the program's folder bin/ and the help file
// in the data folder beside it. Returns the program's folder.
std::string MakeInstallation(const std::string& prefix) {
    fs::create_directories(prefix + "/bin");
    fs::create_directories(prefix + "/share/varnok");
    WriteFile(prefix + "/share/varnok/Varnok.hlp", "<html></html>");
    return prefix + "/bin";
}

// Each case sets or unsets XDG_DATA_HOME and HOME; only an absolute, non-empty XDG_DATA_HOME is
// used, a trailing slash is dropped, and with no HOME the account's home folder from the password
// database is used.
TEST(UserDataFolderTest, FollowsTheXdgBaseDirectoryRules) {
    const passwd* account = ::getpwuid(::getuid());
    // Empty when the account has no password database entry; the last case then expects an empty
    // result.
    const std::string accountHome = account != nullptr ? account->pw_dir : "";
    struct {
        const char* name;
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        std::string expected;
    } cases[] = {
        {"XDG_DATA_HOME", "/x/data", "/h", "/x/data/varnok"},
        {"XDG_DATA_HOME with a final slash", "/x/data/", "/h", "/x/data/varnok"},
        {"XDG_DATA_HOME unset", std::nullopt, "/h", "/h/.local/share/varnok"},
        {"XDG_DATA_HOME empty", "", "/h", "/h/.local/share/varnok"},
        {"a relative XDG_DATA_HOME is ignored", "data", "/h", "/h/.local/share/varnok"},
        {"HOME unset: the account's home folder", std::nullopt, std::nullopt,
         accountHome.empty() ? "" : accountHome + "/.local/share/varnok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
        TScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(UserDataFolder(), c.expected);
    }
}

// Each test works below a folder with a Cyrillic name, so UTF-8 paths are converted to CP1251
// before they reach the startup code and compared in CP1251 afterwards.
class WorkingFoldersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Folder names follow no locale; the C library's formats here.
        std::setlocale(LC_TIME, "C");
        root_ = folder_.Path() + "/Пользователь";
        ASSERT_TRUE(fs::create_directory(root_));
    }

    // Runs the creation handler for a program in `programDir` (UTF-8).
    void Run(const std::string& programDir) {
        // Cleared so a run's expectations see only its own dialogs.
        dialogs_.Shown.clear();
        TComboBoxContent host = BuiltInHostBox();
        TComboBoxContent user = BuiltInUserBox();
        // The clock is passed in: start_ fixes the time that names the mail folder, so the
        // expected folder names do not change from run to run.
        TStartUp startUp(dialogs_, [this] { return start_; });
        startUp.FormCreate(Utf8ToCp1251(programDir), host, user);
        // Kept after FormCreate so the expectations can check that the startup did not ask the
        // program to end.
        terminate_ = startUp.TerminateRequested();
    }

    // Expects the working folders below `base` (UTF-8) on a first run.
    void ExpectFirstRunIn(const std::string& programDir, const std::string& base) {
        // ProgramDir, IniDir and MailDir are shared values that the startup fills in, all in
        // CP1251.
        EXPECT_EQ(ProgramDir, Utf8ToCp1251(programDir));
        EXPECT_EQ(IniDir, Utf8ToCp1251(base + "/Ini_Dir"));
        // The mail folder name carries the start time, with dots between the date's parts and
        // underscores between the time's.
        EXPECT_EQ(MailDir, Utf8ToCp1251(base + "/mail_14.12.2026 13_15_02"));
        // Made by the first message stored, not at start.
        EXPECT_FALSE(fs::exists(base + "/mail_14.12.2026 13_15_02"));
        EXPECT_TRUE(fs::is_regular_file(base + "/Ini_Dir/Hosts.txt"));
        EXPECT_TRUE(fs::is_regular_file(base + "/Ini_Dir/Logins.txt"));
        // A first run shows exactly one message, the one about creating the hosts list.
        EXPECT_EQ(dialogs_.Shown, std::vector<std::string>{"message: создаю hosts.txt"});
        EXPECT_FALSE(terminate_);
    }

    TTempFolder folder_;
    std::string root_;
    TScriptedDialogs dialogs_;
    bool terminate_ = false;
    // A fixed local time made by mktime: tm_mon counts from 0 and tm_year from 1900, and tm_isdst
    // = -1 lets mktime choose daylight saving, so the hour formatted back matches the expected
    // folder names.
    const std::time_t start_ = [] {
        std::tm t{};
        t.tm_year = 2026 - 1900;
        t.tm_mon = 11;
        t.tm_mday = 14;
        t.tm_hour = 13;
        t.tm_min = 15;
        t.tm_sec = 2;
        t.tm_isdst = -1;
        return std::mktime(&t);
    }();
};

// Each case makes a program folder, then expects the working folders either beside it or below
// XDG_DATA_HOME/varnok with folders made 0700. An installation (bin beside share/varnok) goes to
// the user's folder unless the help file lies beside the program.
TEST_F(WorkingFoldersTest, BesideAWritableProgramOfItsOwnElseInTheUserDataFolder) {
    // Root ignores permission bits, so the case that depends on them is added only for other
    // users.
    const bool root = ::geteuid() == 0;
    struct TCase {
        const char* name;
        // Makes the program's folder below the case's folder; returns it.
        std::function<std::string(const std::string&)> makeProgramDir;
        bool beside;
    };
    std::vector<TCase> cases = {
        {"a writable folder of its own",
         [](const std::string& dir) {
             fs::create_directory(dir + "/prog");
             return dir + "/prog";
         },
         true},
        {"a writable folder of its own with the help file beside",
         [](const std::string& dir) {
             fs::create_directory(dir + "/prog");
             WriteFile(dir + "/prog/Varnok.hlp", "<html></html>");
             return dir + "/prog";
         },
         true},
        {"an installation, writable or not", [](const std::string& dir) { return MakeInstallation(dir); },
         false},
        {"an installation whose program has the help file beside it",
         [](const std::string& dir) {
             const std::string bin = MakeInstallation(dir);
             WriteFile(bin + "/Varnok.hlp", "<html></html>");
             return bin;
         },
         true},
        // Root ignores permission bits: a folder below a regular file, or the
        // process file system, cannot be written by anyone.
        {"a folder that cannot exist",
         [](const std::string& dir) {
             WriteFile(dir + "/plain-file", "x");
             return dir + "/plain-file/prog";
         },
         false},
        {"the process file system", [](const std::string&) { return std::string("/proc"); }, false},
    };
    // As root a read-only folder could still be written, so this case would not send the folders
    // elsewhere; it is added only when not running as root.
    if (!root)
        cases.push_back({"a folder without write permission",
                         [](const std::string& dir) {
                             fs::create_directory(dir + "/prog");
                             fs::permissions(dir + "/prog", fs::perms::owner_read | fs::perms::owner_exec);
                             return dir + "/prog";
                         },
                         false});

    int number = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Numbered folders keep the cases apart, each with its own data folder below it.
        const std::string dir = root_ + "/case" + std::to_string(++number);
        ASSERT_TRUE(fs::create_directory(dir));
        const std::string dataHome = dir + "/data";
        TScopedEnvironment xdg("XDG_DATA_HOME", dataHome);
        const std::string programDir = c.makeProgramDir(dir);

        Run(programDir);

        if (c.beside) {
            ExpectFirstRunIn(programDir, programDir);
            // Nothing is made in the user's folders.
            EXPECT_FALSE(fs::exists(dataHome));
        } else {
            ExpectFirstRunIn(programDir, dataHome + "/varnok");
            // The data folder levels that were missing are made 0700, open to the user alone.
            EXPECT_EQ(Mode(dataHome), 0700);
            EXPECT_EQ(Mode(dataHome + "/varnok"), 0700);
            // Skipped when the program folder does not exist, as below a plain file; otherwise it
            // must have received no Ini_Dir.
            if (fs::is_directory(programDir)) {
                EXPECT_FALSE(fs::exists(programDir + "/Ini_Dir"));
            }
        }
        // Gives the read-only case's folder back its write bits so the temporary folder can be
        // removed; the error code absorbs the failure for cases without such a folder.
        std::error_code ignored;
        fs::permissions(dir + "/prog", fs::perms::owner_all, ignored);
    }
}

// Without XDG_DATA_HOME the data folder goes below HOME/.local/share; an existing .local keeps its
// 0755 while share and varnok are made 0700.
TEST_F(WorkingFoldersTest, WithoutXdgDataHomeTheDataFolderIsMadeInTheHomeFolder) {
    const std::string home = root_ + "/home";
    const std::string programDir = MakeInstallation(root_ + "/usr");
    // A level that exists keeps its permissions; the missing ones are the user's alone.
    ASSERT_TRUE(fs::create_directories(home + "/.local"));
    // 0755 is set explicitly, so the check below shows the existing level was left as it was.
    fs::permissions(home + "/.local", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    TScopedEnvironment xdg("XDG_DATA_HOME", std::nullopt);
    TScopedEnvironment homeVariable("HOME", home);

    Run(programDir);

    ExpectFirstRunIn(programDir, home + "/.local/share/varnok");
    EXPECT_EQ(Mode(home + "/.local"), 0755);
    EXPECT_EQ(Mode(home + "/.local/share"), 0700);
    EXPECT_EQ(Mode(home + "/.local/share/varnok"), 0700);

    // The next start finds the lists it left there.
    WriteFile(home + "/.local/share/varnok/Ini_Dir/Hosts.txt", "pop.example.org\r\n");
    // A second start with a hosts list written by the test: no first-run message, and the host box
    // shows the list's first line.
    dialogs_.Shown.clear();
    TComboBoxContent host = BuiltInHostBox();
    TComboBoxContent user = BuiltInUserBox();
    // start_ + 60 moves the clock on by one minute, so the new mail folder's name differs from the
    // first run's only in its minute field.
    TStartUp(dialogs_, [this] { return start_ + 60; }).FormCreate(Utf8ToCp1251(programDir), host, user);
    EXPECT_TRUE(dialogs_.Shown.empty());
    EXPECT_EQ(host.Text, "pop.example.org");
    EXPECT_EQ(MailDir, Utf8ToCp1251(home + "/.local/share/varnok/mail_14.12.2026 13_16_02"));
}

// Lookup order for the help file: beside the program first, then an installation's share/varnok;
// with neither, the path of Varnok.hlp beside the program is returned even though no file is
// there.
TEST_F(WorkingFoldersTest, ProgramHelpFileBesideTheProgramFirstThenTheInstallations) {
    struct {
        const char* name;
        std::function<std::string(const std::string&)> makeProgramDir;
        std::string expected; // below the case's folder
    } cases[] = {
        {"beside the program",
         [](const std::string& dir) {
             const std::string bin = MakeInstallation(dir);
             WriteFile(bin + "/Varnok.hlp", "<html></html>");
             return bin;
         },
         "/bin/Varnok.hlp"},
        {"beside the program in other letter case",
         [](const std::string& dir) {
             fs::create_directory(dir + "/prog");
             WriteFile(dir + "/prog/VARNOK.HLP", "<html></html>");
             return dir + "/prog";
         },
         "/prog/Varnok.hlp"},
        {"in the installation's data folder", [](const std::string& dir) { return MakeInstallation(dir); },
         "/share/varnok/Varnok.hlp"},
        {"nowhere: the name beside the program",
         [](const std::string& dir) {
             fs::create_directory(dir + "/prog");
             return dir + "/prog";
         },
         "/prog/Varnok.hlp"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = root_ + "/case" + std::to_string(++number);
        ASSERT_TRUE(fs::create_directory(dir));
        EXPECT_EQ(ProgramHelpFile(Utf8ToCp1251(c.makeProgramDir(dir))), Utf8ToCp1251(dir + c.expected));
    }
}

// Records each help request as path#topic instead of showing it, so the test can compare the whole
// sequence.
class TRecordingViewer : public THelpViewer {
  public:
    std::vector<std::string> Shown; // "<path>#<topic>"
    void ShowHelp(const std::string& path, const std::string& topic) override {
        Shown.push_back(path + "#" + topic);
    }
};

// A menu window whose calls do nothing and which reports no message rows, enough for the menu
// commands to run without a real window.
class TIdleMenuWindow : public TMenuWindow {
  public:
    void SetFetchCaption(const std::string&) override {}
    void ShowConnectionDialog() override {}
    void EndApplication() override {}
    int MessageRowCount() const override { return 0; }
    bool RowShownStored(int) const override { return false; }
    void SetRowTicked(int, bool) override {}
};

// With ProgramDir pointing at an installation's bin, both help requests go to the installed file,
// and HelpFile is left pointing at it.
TEST_F(WorkingFoldersTest, HelpFromTheMenuOfAnInstalledProgramShowsTheInstalledFile) {
    ProgramDir = Utf8ToCp1251(MakeInstallation(root_ + "/usr"));
    TIdleMenuWindow window;
    TRecordingViewer viewer;
    TNetworkWait networkWait;
    TMenuCommands menu(window, viewer, networkWait);

    menu.N4Click();
    menu.ShowContextHelp();

    const std::string installed = root_ + "/usr/share/varnok/Varnok.hlp";
    // Two requests in this order: the introduction topic from the menu item, then context-1 from
    // the context help.
    EXPECT_EQ(viewer.Shown,
              (std::vector<std::string>{installed + "#" + IntroductionTopic, installed + "#context-1"}));
    EXPECT_EQ(HelpFile, Utf8ToCp1251(installed));
    // HelpFile is a shared value that outlives this test; it is set back to a fixed name so later
    // tests do not see the installed path.
    HelpFile = "./VARNOK.HLP";
}

} // namespace
} // namespace varnok
