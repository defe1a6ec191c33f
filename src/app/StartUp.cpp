/*
 * Sets the shared working folders from the program folder and the clock's start time, makes the
 * mail and Ini_Dir folders, and fills the connection dialog's Host and User boxes from Hosts.txt
 * and Logins.txt, saving empty files first where they are missing. A folder that cannot be made
 * shows a message naming it and sets the termination flag, and start-up goes on. Any
 * std::exception from the lists goes to the error box.
 */
#include "app/StartUp.h"

#include "app/ReplaceBadChars.h"
#include "app/SharedValues.h"
#include "app/StartTime.h"
#include "platform/Cp1251.h"
#include "platform/FileUtils.h"

#include <exception>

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

// Avoids a doubled slash: the root "/" with "Ini_Dir" gives "/Ini_Dir", and "/opt/v" gives
// "/opt/v/Ini_Dir".
std::string JoinPath(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

TStartUp::TStartUp(TUserDialogs& dialogs, TClock clock) : dialogs_(dialogs), clock_(std::move(clock)) {}

void TStartUp::FormCreate(const std::string& programDir, TComboBoxContent& hostBox,
                          TComboBoxContent& userBox) {
    ProgramDir = programDir;
    // Each character that ReplaceBadChars lists, such as ":", becomes "_", so the start-time text
    // can be part of a folder name.
    MailDir = JoinPath(ProgramDir, "mail_" + ReplaceBadChars(StartTimeText(clock_()), '_'));
    IniDir = JoinPath(ProgramDir, "Ini_Dir");

    // Both folders are tried even when the first one fails.
    MakeFolder(MailDir);
    MakeFolder(IniDir);
    try {
        LoadLists(hostBox, userBox);
    } catch (const std::exception& e) {
        dialogs_.ShowError(e.what());
    }
}

void TStartUp::MakeFolder(const std::string& dir) {
    // Paths are held in Windows-1251 and converted to UTF-8 only for the file system calls.
    std::string fsPath = Cp1251ToUtf8(dir);
    if (DirectoryExists(fsPath) || CreateDir(fsPath))
        return;
    dialogs_.ShowMessage(Utf8ToCp1251("Создайте папку ") + dir);
    terminateRequested_ = true;
}

void TStartUp::LoadLists(TComboBoxContent& hostBox, TComboBoxContent& userBox) {
    const std::string hostsFile = JoinPath(IniDir, "Hosts.txt");
    const std::string loginsFile = JoinPath(IniDir, "Logins.txt");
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

    LoadListFile(loginsFile, userBox.Items);
    userBox.Text = FirstEntry(userBox.Items);
}

} // namespace varnok
