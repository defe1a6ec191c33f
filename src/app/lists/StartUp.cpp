// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/lists/StartUp.h"

#include "app/common/HelpFile.h"
#include "app/common/ReplaceBadChars.h"
#include "app/common/SharedValues.h"
#include "app/lists/StartTime.h"
#include "platform/Cp1251.h"
#include "platform/FileUtils.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok {

TComboBoxContent BuiltInHostBox() {
    TComboBoxContent box;
    box.Items.Add("localhost");
    box.Items.Add("127.0.0.1");
    box.Items.Add("pop.yandex.ru");
    box.Text = "localhost";
    return box;
}

TComboBoxContent BuiltInUserBox() {
    TComboBoxContent box;
    box.Text = "myuser";
    return box;
}

// An empty dir gives "/name"; a dir already ending in a slash gets no second one.
std::string JoinPath(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

namespace {

// getenv gives null for an unset variable; a relative value counts as unset too.
bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// Whether the program may make folders in `dir` (UTF-8): tried, as the
// permission bits tell nothing for root or on a read-only mount.
bool CanMakeFoldersIn(const std::string& dir) {
    // mkdtemp replaces the six X's with a unique name and makes that folder; rmdir removes it
    // again at once, so only the outcome is kept.
    std::string probe = JoinPath(dir, ".varnok-XXXXXX");
    if (::mkdtemp(probe.data()) == nullptr)
        return false;
    ::rmdir(probe.c_str());
    return true;
}

// The help file of an installation: its data folder relative to the
// program's folder (UTF-8), or empty.
std::string InstalledHelpFile(const std::string& dir) {
    const std::filesystem::path help =
        (std::filesystem::path(dir) / InstalledDataDir / HelpFileName).lexically_normal();
    return FileExists(help.string()) ? help.string() : std::string();
}

bool HelpFileBeside(const std::string& programDir) {
    return FileExists(ResolveHelpFile(JoinPath(programDir, HelpFileName)));
}

// Makes `dir` (UTF-8, absolute) and the folders above it that are missing,
// each for the user alone, as the XDG base directory rules ask.
void MakePrivateFolders(const std::string& dir) {
    // The search starts at 1 to skip the root's slash, so "/a/b" makes "/a", then "/a/b"; the last
    // pass, with npos, takes the whole path.
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string level = dir.substr(0, slash);
        // A folder that already exists is passed over, keeping its own mode; any other failure
        // stops quietly and leaves the error to whoever uses the folder.
        if (::mkdir(level.c_str(), 0700) != 0 && !DirectoryExists(level))
            return;
        if (slash == std::string::npos)
            return;
    }
}

} // namespace

// XDG_DATA_HOME comes first, then HOME, then the account's home from the password database; empty
// when none of them is absolute.
std::string UserDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (IsAbsolute(dataHome))
        return JoinPath(dataHome, "varnok");
    const char* home = std::getenv("HOME");
    if (!IsAbsolute(home)) {
        const passwd* account = ::getpwuid(::getuid());
        home = account != nullptr ? account->pw_dir : nullptr;
    }
    if (!IsAbsolute(home))
        return {};
    return JoinPath(JoinPath(home, ".local/share"), "varnok");
}

std::string WorkingFolder(const std::string& programDir) {
    const std::string dir = Cp1251ToUtf8(programDir);
    // A help file beside the program marks a portable copy, even if an installed one exists too.
    const bool installed = !HelpFileBeside(programDir) && !InstalledHelpFile(dir).empty();
    // A portable copy keeps its data beside the program only when it can make folders there.
    if (!installed && CanMakeFoldersIn(dir))
        return programDir;
    const std::string dataFolder = UserDataFolder();
    // With no user data folder, the program folder is still used.
    if (dataFolder.empty())
        return programDir;
    MakePrivateFolders(dataFolder);
    return Utf8ToCp1251(dataFolder);
}

std::string ProgramHelpFile(const std::string& programDir) {
    std::string beside = JoinPath(programDir, HelpFileName);
    // A help file beside the program wins over an installed one; when neither exists, the path
    // beside the program is returned anyway.
    if (HelpFileBeside(programDir))
        return beside;
    const std::string installed = InstalledHelpFile(Cp1251ToUtf8(programDir));
    return installed.empty() ? beside : Utf8ToCp1251(installed);
}

TStartUp::TStartUp(TUserDialogs& dialogs, TClock clock) : dialogs_(dialogs), clock_(std::move(clock)) {}

void TStartUp::FormCreate(const std::string& programDir, TComboBoxContent& hostBox,
                          TComboBoxContent& userBox) {
    // Set first, as the folders below are found from it.
    ProgramDir = programDir;
    const std::string workingFolder = WorkingFolder(ProgramDir);
    // The run's start time names the mail folder; characters that ReplaceBadChars rejects become
    // underscores.
    MailDir = JoinPath(workingFolder, "mail_" + ReplaceBadChars(StartTimeText(clock_()), '_'));
    IniDir = JoinPath(workingFolder, "Ini_Dir");

    // The mail folder waits for the first message the fetch stores in it.
    MakeFolder(IniDir);
    // A list that cannot be read or written shows its error here and does not stop start-up; a
    // failed folder only sets terminateRequested_.
    try {
        LoadLists(hostBox, userBox);
    } catch (const std::exception& e) {
        dialogs_.ShowError(e.what());
    }
}

void TStartUp::MakeFolder(const std::string& dir) {
    std::string fsPath = Cp1251ToUtf8(dir);
    if (DirectoryExists(fsPath) || CreateDir(fsPath))
        return;
    dialogs_.ShowMessage(Utf8ToCp1251("Создайте папку ") + dir);
    terminateRequested_ = true;
}

void TStartUp::LoadLists(TComboBoxContent& hostBox, TComboBoxContent& userBox) {
    const std::string hostsFile = JoinPath(IniDir, "Hosts.txt");
    const std::string loginsFile = JoinPath(IniDir, "Logins.txt");
    // Written when a list file is missing, so later loads and saves find the file.
    const TStringList noEntries; // an empty list saves as a zero-byte file

    if (!FileExists(Cp1251ToUtf8(hostsFile))) {
        dialogs_.ShowMessage(Utf8ToCp1251("создаю hosts.txt"));
        SaveListFile(hostsFile, noEntries);
    }
    if (!FileExists(Cp1251ToUtf8(loginsFile)))
        SaveListFile(loginsFile, noEntries);

    if (FileExists(Cp1251ToUtf8(hostsFile)))
        LoadListFile(hostsFile, hostBox.Items);
    hostBox.Text = FirstEntry(hostBox.Items);

    // The logins file is read without a check; if it fails, the hosts already loaded stay.
    LoadListFile(loginsFile, userBox.Items);
    userBox.Text = FirstEntry(userBox.Items);
}

} // namespace varnok
