// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The working folders and the lists of the connection dialog at start-up.

#include "app/common/UserDialogs.h"
#include "app/lists/HostUserLists.h"

#include <ctime>
#include <functional>
#include <string>

namespace varnok {

// The Host and User boxes as built into the connection dialog; they stay so
// when the lists cannot be loaded.
TComboBoxContent BuiltInHostBox();
TComboBoxContent BuiltInUserBox();

// Appends a name to a folder path with one "/" between them.
std::string JoinPath(const std::string& dir, const std::string& name);

// Where an installation keeps the program's data, relative to the folder of
// its executable (bin/ beside share/ unless the build says otherwise).
#ifndef VARNOK_INSTALLED_DATA_DIR
#define VARNOK_INSTALLED_DATA_DIR "../share/varnok"
#endif
inline constexpr const char* InstalledDataDir = VARNOK_INSTALLED_DATA_DIR;

// The user's own data folder for Varnok as the file system spells it:
// $XDG_DATA_HOME/varnok when that is an absolute path, else
// $HOME/.local/share/varnok (the home folder of the account when HOME is
// unset); empty when there is no home folder at all.
std::string UserDataFolder();

// The folder that holds Ini_Dir and the mail folders (Windows-1251): the
// program's folder when the program may write there, as a program unpacked
// or built in a folder of its own; otherwise, or when the program runs from
// an installation (its help file lies in the installation's data folder,
// none beside it), UserDataFolder(), made with mode 0700 where missing: an
// installed program never writes beside itself, even as root. When there is
// no user data folder the program's folder stays, and start-up says which
// folders to create.
std::string WorkingFolder(const std::string& programDir);

// The help file "Помощь" shows (Windows-1251): Varnok.hlp beside the program
// (in any letter case), else the one of the installation's data folder;
// when neither exists, the name beside the program, for the viewer to report.
std::string ProgramHelpFile(const std::string& programDir);

class TStartUp {
  public:
    using TClock = std::function<std::time_t()>;

    explicit TStartUp(
        TUserDialogs& dialogs, TClock clock = [] { return std::time(nullptr); });

    // The connection dialog's creation handler. Sets ProgramDir to programDir
    // (Windows-1251) and MailDir and IniDir below WorkingFolder(programDir),
    // makes the settings folder (the mail folder is made by the first
    // message stored, see TMessageStore), makes sure Hosts.txt and
    // Logins.txt exist and loads them into the boxes. Every failure is shown
    // through the dialogs; a list failure skips the remaining steps and
    // leaves the unloaded boxes as they were.
    void FormCreate(const std::string& programDir, TComboBoxContent& hostBox, TComboBoxContent& userBox);

    // A working folder could not be made: the application is to end as soon
    // as its event loop runs (start-up itself goes on).
    bool TerminateRequested() const { return terminateRequested_; }

  private:
    void MakeFolder(const std::string& dir);
    void LoadLists(TComboBoxContent& hostBox, TComboBoxContent& userBox);

    TUserDialogs& dialogs_;
    TClock clock_;
    bool terminateRequested_ = false;
};

} // namespace varnok
