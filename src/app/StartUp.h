#pragma once
// The working folders and the lists of the connection dialog at start-up.

#include "app/ListFiles.h"
#include "app/UserDialogs.h"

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

class TStartUp {
  public:
    using TClock = std::function<std::time_t()>;

    explicit TStartUp(
        TUserDialogs& dialogs, TClock clock = [] { return std::time(nullptr); });

    // The connection dialog's creation handler. Sets ProgramDir, MailDir and
    // IniDir below programDir (Windows-1251), makes the mail and settings
    // folders, makes sure Hosts.txt and Logins.txt exist and loads them into
    // the boxes. Every failure is shown through the dialogs; a list failure
    // skips the remaining steps and leaves the unloaded boxes as they were.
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
