// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// An installation made from this build folder with `cmake --install` into a
// temporary prefix, run from there: both programs tell their version (varnok
// without a display), the installed varnok-cli lists the private Dovecot, the
// installed varnok keeps its folders in the user's data folder and finds its
// help file, the desktop entry and AppStream data pass their validators, the
// manual page covers every option, and the Debian package depends on the
// libraries the programs link.

#include "app/lists/StartUp.h"
#include "platform/Cp1251.h"
#include "support/DovecotSuite.h"
#include "support/OutputLines.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if !defined(VARNOK_BUILD_DIR) || !defined(VARNOK_SOURCE_DIR) || !defined(VARNOK_CMAKE_COMMAND) ||           \
    !defined(VARNOK_CPACK_COMMAND) || !defined(VARNOK_PROJECT_VERSION) || !defined(VARNOK_APP_ID) ||         \
    !defined(VARNOK_WITH_GUI)
#error "the build names its folders, tools, version, application id and whether it has the GUI"
#endif

namespace fs = std::filesystem;

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

const std::string kVersion = VARNOK_PROJECT_VERSION;
const std::string kAppId = VARNOK_APP_ID;
constexpr bool kWithGui = VARNOK_WITH_GUI;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TResult {
    int status = -1;    // exit status, or -1 when the program did not exit normally
    std::string output; // standard output and standard error together
};

// The environment of this process with the names in `unset` removed and the
// NAME=value entries of `set` added.
std::vector<std::string> Environment(const TLines& set, const TLines& unset) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool dropped = false;
        for (const std::string& s : set)
            dropped = dropped || s.substr(0, s.find('=')) == name;
        for (const std::string& u : unset)
            dropped = dropped || u == name;
        if (!dropped)
            env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts a program (the path in args[0]) with standard input from /dev/null
// and both output streams into `outputFd` (or /dev/null when it is -1).
pid_t Start(TLines args, const TLines& set, const TLines& unset, int outputFd) {
    std::vector<std::string> env = Environment(set, unset);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(outputFd >= 0 ? outputFd : devNull, 1);
        dup2(outputFd >= 0 ? outputFd : devNull, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

TResult RunProgram(const TLines& args, const TLines& set = {}, const TLines& unset = {}) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t pid = Start(args, set, unset, out[1]);
    close(out[1]);
    TResult result;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        result.output.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Regular files and links below `dir`, relative to it.
std::set<std::string> FilesBelow(const std::string& dir) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), dir).string());
    return files;
}

// The value of a KEY=value line of a desktop entry.
std::string DesktopValue(const std::string& entry, const std::string& key) {
    for (const std::string& line : OutputLines(entry))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

class InstallTest : public TDovecotSuite {
  protected:
    static void SetUpTestSuite() {
        TDovecotSuite::SetUpTestSuite();
        prefixFolder_ = std::make_unique<TTempFolder>();
        prefix_ = prefixFolder_->Path() + "/prefix";
        installRun_ = RunProgram({VARNOK_CMAKE_COMMAND, "--install", VARNOK_BUILD_DIR, "--prefix", prefix_});
    }
    static void TearDownTestSuite() {
        prefixFolder_.reset();
        TDovecotSuite::TearDownTestSuite();
    }
    void SetUp() override {
        TDovecotSuite::SetUp();
        ASSERT_EQ(installRun_.status, 0) << installRun_.output;
    }

    static std::string Installed(const std::string& relative) { return prefix_ + "/" + relative; }

    static inline std::unique_ptr<TTempFolder> prefixFolder_;
    static inline std::string prefix_;
    static inline TResult installRun_;
};

TEST_F(InstallTest, FilesGoWhereTheSystemLooksForThem) {
    const std::string desktop = "share/applications/" + kAppId + ".desktop";
    const std::string icon = "share/icons/hicolor/scalable/apps/" + kAppId + ".svg";
    const std::string metainfo = "share/metainfo/" + kAppId + ".metainfo.xml";
    // The help file also without the window: by it varnok-cli knows it is installed.
    std::set<std::string> expected = {"bin/varnok-cli",
                                      "share/man/man1/varnok-cli.1.gz",
                                      "share/doc/varnok/copyright",
                                      "share/doc/varnok/changelog.gz",
                                      "share/varnok/Varnok.hlp",
                                      "share/varnok/oauth2.conf"};
    if (kWithGui)
        expected.insert({"bin/varnok", "share/man/man1/varnok.1.gz", desktop, icon, metainfo});
    EXPECT_EQ(FilesBelow(prefix_), expected);
    EXPECT_EQ(ReadFile(Installed("share/doc/varnok/copyright")), ReadFile(VARNOK_SOURCE_DIR "/LICENSE"));
    EXPECT_EQ(ReadFile(Installed("share/varnok/oauth2.conf")),
              ReadFile(VARNOK_SOURCE_DIR "/packaging/oauth2.conf"));
    EXPECT_EQ(ReadFile(Installed("share/varnok/Varnok.hlp")),
              ReadFile(VARNOK_SOURCE_DIR "/src/app/Varnok.hlp"));
    if (!kWithGui)
        return;

    const TResult desktopCheck = RunProgram({"/usr/bin/desktop-file-validate", Installed(desktop)});
    EXPECT_EQ(desktopCheck.status, 0) << desktopCheck.output;
    EXPECT_EQ(desktopCheck.output, "");
    const TResult metainfoCheck =
        RunProgram({"/usr/bin/appstreamcli", "validate", "--no-net", Installed(metainfo)});
    EXPECT_EQ(metainfoCheck.status, 0) << metainfoCheck.output;

    // The entry starts an installed program and names the installed icon;
    // the AppStream data names the entry and this version.
    const std::string entry = ReadFile(Installed(desktop));
    EXPECT_TRUE(fs::is_regular_file(Installed("bin/" + DesktopValue(entry, "Exec"))));
    EXPECT_EQ(DesktopValue(entry, "Icon"), kAppId);
    const std::string appstream = ReadFile(Installed(metainfo));
    EXPECT_NE(appstream.find("<launchable type=\"desktop-id\">" + kAppId + ".desktop</launchable>"),
              std::string::npos);
    EXPECT_NE(appstream.find("<release version=\"" + kVersion + "\""), std::string::npos)
        << "no release " << kVersion << " in " << metainfo;
}

TEST_F(InstallTest, BothProgramsTellTheirVersionVarnokWithoutADisplay) {
    const TResult cli = RunProgram({Installed("bin/varnok-cli"), "--version"});
    EXPECT_EQ(cli.status, 0);
    EXPECT_EQ(cli.output, "varnok-cli " + kVersion + "\n");
    if (!kWithGui)
        return;
    const TResult gui = RunProgram({Installed("bin/varnok"), "--version"}, {},
                                   {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    EXPECT_EQ(gui.status, 0) << gui.output;
    EXPECT_EQ(gui.output, "varnok " + kVersion + "\n");
}

TEST_F(InstallTest, InstalledCliListsTheMailbox) {
    server_->AddMessage("From: a@example.org\r\nSubject: =?utf-8?B?0J/RgNC40LLQtdGC?=\r\n\r\nbody\r\n");
    server_->AddMessage("From: b@example.net\r\nSubject: second\r\n\r\nbody\r\n");

    // Its records in a folder of this run's own, not the user's.
    TTempFolder data;
    const TResult list =
        RunProgram({Installed("bin/varnok-cli"), "list", "--host", "127.0.0.1", "--port",
                    std::to_string(server_->Port()), "--user", server_->User()},
                   {"VARNOK_PASSWORD=" + server_->Password(), "VARNOK_DATA_DIR=" + data.Path()});

    EXPECT_EQ(list.status, 0) << list.output;
    const TLines rows = OutputLines(list.output);
    ASSERT_EQ(rows.size(), 2u) << list.output;
    EXPECT_EQ(rows[0].rfind("1\ta@example.org\t", 0), 0u) << rows[0];
    EXPECT_NE(rows[0].find("\tПривет\t"), std::string::npos) << rows[0];
    EXPECT_EQ(rows[1].rfind("2\tb@example.net\t", 0), 0u) << rows[1];
    for (const std::string& row : rows)
        EXPECT_EQ(row.substr(row.rfind('\t')), "\tnew") << row;
    EXPECT_TRUE(fs::is_directory(data.Path() + "/Seen"));

    // Without a folder named, an installed program keeps its records in the
    // user's data folder, never beside itself.
    TTempFolder home;
    const TResult byDefault = RunProgram(
        {Installed("bin/varnok-cli"), "list", "--host", "127.0.0.1", "--port",
         std::to_string(server_->Port()), "--user", server_->User()},
        {"VARNOK_PASSWORD=" + server_->Password(), "XDG_DATA_HOME=" + home.Path()}, {"VARNOK_DATA_DIR"});
    EXPECT_EQ(byDefault.status, 0) << byDefault.output;
    EXPECT_TRUE(fs::is_directory(home.Path() + "/varnok/Ini_Dir/Seen")) << byDefault.output;
    EXPECT_FALSE(fs::exists(Installed("bin/Ini_Dir")));
}

TEST_F(InstallTest, ManualPageDescribesEveryOptionOfTheHelp) {
    const TResult help = RunProgram({Installed("bin/varnok-cli"), "--help"});
    ASSERT_EQ(help.status, 0);
    const TResult page = RunProgram({"/bin/gzip", "-dc", Installed("share/man/man1/varnok-cli.1.gz")});
    ASSERT_EQ(page.status, 0) << page.output;
    // The page writes a hyphen of an option as "\-".
    const std::string text = std::regex_replace(page.output, std::regex(R"(\\-)"), "-");
    EXPECT_NE(text.find(".SH EXIT STATUS"), std::string::npos);
    EXPECT_NE(text.find("Varnok " + kVersion), std::string::npos);

    const std::regex option(R"(--[a-z][a-z-]*)");
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(help.output.begin(), help.output.end(), option);
         it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    EXPECT_GE(options.size(), 12u) << help.output;
    for (const std::string& name : options)
        EXPECT_NE(text.find(name), std::string::npos) << name << " is not on the manual page";
}

TEST_F(InstallTest, InstalledVarnokKeepsItsFoldersInTheUserDataFolderAndFindsItsHelp) {
    if (!kWithGui)
        GTEST_SKIP() << "built without the program with windows";
    const std::string bin = Installed("bin");
    EXPECT_EQ(ProgramHelpFile(Utf8ToCp1251(bin)), Utf8ToCp1251(Installed("share/varnok/Varnok.hlp")));

    TTempFolder user;
    const std::string dataFolder = user.Path() + "/data/varnok";
    const pid_t pid =
        Start({bin + "/varnok"},
              {"QT_QPA_PLATFORM=offscreen", "XDG_DATA_HOME=" + user.Path() + "/data", "HOME=" + user.Path()},
              {}, -1);
    // Start-up makes the settings folder before its first message box, which
    // then waits; the mail folder waits for the first message stored.
    auto madeFolders = [&] { return fs::is_directory(dataFolder + "/Ini_Dir"); };
    int status = 0;
    bool exited = false;
    WaitUntil(
        [&] {
            exited = exited || waitpid(pid, &status, WNOHANG) == pid;
            return exited || madeFolders();
        },
        std::chrono::seconds(60), std::chrono::milliseconds(50));
    EXPECT_FALSE(exited) << "varnok ended at start-up with status " << status;
    if (!exited) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }

    EXPECT_TRUE(madeFolders());
    for (const auto& entry : fs::directory_iterator(dataFolder))
        EXPECT_NE(entry.path().filename().string().rfind("mail_", 0), 0u)
            << "a mail folder before any message";
    EXPECT_EQ(fs::status(dataFolder).permissions() & fs::perms::all, fs::perms::owner_all);
    // Nothing is written beside the installed program.
    std::set<std::string> programs = {"varnok", "varnok-cli"};
    EXPECT_EQ(FilesBelow(bin), programs);
}

TEST_F(InstallTest, DebianPackageDependsOnTheLibrariesTheProgramsLink) {
    TTempFolder out;
    const TResult cpack = RunProgram({VARNOK_CPACK_COMMAND, "-G", "DEB", "--config",
                                      VARNOK_BUILD_DIR "/CPackConfig.cmake", "-B", out.Path()});
    ASSERT_EQ(cpack.status, 0) << cpack.output;
    std::string deb;
    for (const auto& entry : fs::directory_iterator(out.Path()))
        if (entry.path().extension() == ".deb")
            deb = entry.path().string();
    ASSERT_FALSE(deb.empty()) << cpack.output;
    EXPECT_EQ(fs::path(deb).filename().string().rfind("varnok_" + kVersion + "_", 0), 0u) << deb;

    const TResult info = RunProgram({"/usr/bin/dpkg-deb", "--field", deb, "Depends"});
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("libssl3"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("libc6"), std::string::npos) << info.output;
    if (kWithGui) {
        EXPECT_NE(info.output.find("libqt6widgets6"), std::string::npos) << info.output;
        // Qt's Russian texts, which no library links.
        EXPECT_NE(info.output.find("qt6-translations-l10n"), std::string::npos) << info.output;
    }
    EXPECT_EQ(info.output.find("dovecot"), std::string::npos) << info.output;

    const TResult contents = RunProgram({"/usr/bin/dpkg-deb", "--contents", deb});
    ASSERT_EQ(contents.status, 0) << contents.output;
    TLines wanted = {"./usr/bin/varnok-cli", "./usr/share/man/man1/varnok-cli.1.gz",
                     "./usr/share/doc/varnok/copyright", "./usr/share/varnok/Varnok.hlp",
                     "./usr/share/varnok/oauth2.conf"};
    if (kWithGui)
        wanted.insert(wanted.end(), {"./usr/bin/varnok", "./usr/share/applications/" + kAppId + ".desktop"});
    for (const std::string& path : wanted)
        EXPECT_NE(contents.output.find(" " + path + "\n"), std::string::npos)
            << path << " not in " << contents.output;
}

} // namespace
} // namespace varnok
