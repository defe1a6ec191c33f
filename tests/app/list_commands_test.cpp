// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The popup menus of the Host and User boxes: each command through the
// dialogs, the box afterwards and the list file on disk.

#include "app/ScriptedDialogs.h"
#include "app/common/SharedValues.h"
#include "app/lists/ListCommands.h"
#include "platform/Cp1251.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

// One of the two menus: its commands, its file and its prompts as shown.
struct TMenu {
    const char* Name;
    // Pointers to the menu's own handlers, called on a box through commands_.*, so one table of
    // cases runs unchanged against both menus.
    void (TListCommands::*Append)(TComboBoxContent&);
    void (TListCommands::*Delete)(TComboBoxContent&);
    void (TListCommands::*Edit)(TComboBoxContent&);
    const char* FileName;
    // The exact line the scripted dialogs record for the append prompt. It ends in the default
    // text offered, which is also what Cancel adds, as the first case shows.
    const char* AppendInput;
    // The test appends the picked entry to this, because the edit prompt offers the entry as it
    // stood when picked.
    const char* EditInput; // without the default text
};
// The tests index this table: menus[0] is the host menu writing Hosts.txt, and menus[1] is the
// user menu writing Logins.txt.
const TMenu menus[] = {
    {"menHost", &TListCommands::Append_HostClick, &TListCommands::Delete_HostClick,
     &TListCommands::Edit_HostClick, "Hosts.txt",
     "input: ~~~ *** ~~~|Введите адрес сервера|myuser@example.com",
     "input: ~~~ *** ~~~|Исправьте адрес сервера|"},
    {"menUser", &TListCommands::Append_UserClick, &TListCommands::Delete_UserClick,
     &TListCommands::Edit_UserClick, "Logins.txt",
     "input: ~~~ *** ~~~|Введите адрес юзера |myuser@example.com",
     "input: ~~~ *** ~~~|Исправьте адрес отправителя|"},
};

// Binary mode keeps CR LF pairs exactly as written. A file that cannot be opened reads as an empty
// string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Binary with truncation, so the content lands byte for byte with its line ends as given.
// ASSERT_TRUE in a void helper ends only this helper, not the calling test.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

// File names in a folder, sorted.
TLines FolderEntries(const std::string& dir) {
    // directory_iterator gives no fixed order, hence the sort before comparing with an expected
    // list.
    TLines names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ListCommandsTest : public ::testing::Test {
  protected:
    // Each test gets a fresh Ini_Dir in its own temporary folder. The global IniDir that the
    // commands read is set to the CP1251 form of that path, while the test's own file access keeps
    // the UTF-8 form.
    void SetUp() override {
        iniDir_ = folder_.Path() + "/Ini_Dir";
        ASSERT_TRUE(fs::create_directory(iniDir_));
        IniDir = Utf8ToCp1251(iniDir_);
    }

    // The box as start-up leaves it after reading `content` from the menu's file.
    TComboBoxContent Loaded(const TMenu& menu, const std::string& content) {
        WriteFile(FilePath(menu), content);
        TComboBoxContent box;
        // Loading sorts regardless of case: "b-host\r\nA-host\r\n" comes back as A-host, b-host.
        // The box's ItemIndex is left unset, so nothing counts as picked yet.
        LoadListFile(IniDir + "/" + menu.FileName, box.Items);
        box.Text = FirstEntry(box.Items);
        return box;
    }
    std::string FilePath(const TMenu& menu) const { return iniDir_ + "/" + menu.FileName; }

    TTempFolder folder_;
    std::string iniDir_;
    TScriptedDialogs dialogs_;
    // Declared after dialogs_, so the dialogs object exists when the commands are built from it.
    TListCommands commands_{dialogs_};
};

TEST_F(ListCommandsTest, CommandsChangeTheBoxAndWriteTheFileWhole) {
    enum class TCommand { Append, Delete, Edit };
    // One command on one list: the file before, the index picked, the input answer, and the box
    // and file expected afterwards.
    struct TCase {
        const char* what;
        std::string file; // before
        int picked;       // the box's ItemIndex
        TCommand command;
        std::optional<std::string> answer; // of the input box; nullopt: Cancel
        TLines entries;                    // after
        std::string text;
        std::string written; // the file after
    };
    const TCase cases[] = {
        {"add, then Cancel: the example address is added",
         "b-host\r\nA-host\r\n",
         -1,
         TCommand::Append,
         std::nullopt,
         {"A-host", "b-host", "myuser@example.com"},
         "myuser@example.com",
         "A-host\r\nb-host\r\nmyuser@example.com\r\n"},
        {"add in its alphabetical place, whatever the case",
         "b-host\r\nA-host\r\nc-host\r\n",
         0,
         TCommand::Append,
         "B-HOST2",
         {"A-host", "b-host", "B-HOST2", "c-host"},
         "B-HOST2",
         "A-host\r\nb-host\r\nB-HOST2\r\nc-host\r\n"},
        {"add with the field emptied: an empty entry and an empty line",
         "A-host\r\n",
         -1,
         TCommand::Append,
         "",
         {"", "A-host"},
         "",
         "\r\nA-host\r\n"},
        {"edit keeps the place even out of order",
         "A-host\r\nb-host\r\nc-host\r\n",
         1,
         TCommand::Edit,
         "z-host",
         {"A-host", "z-host", "c-host"},
         "z-host",
         "A-host\r\nz-host\r\nc-host\r\n"},
        {"edit, then Cancel: replaced by itself, lone LF lines written back with CR LF",
         "host1\n\nhost2\n",
         1,
         TCommand::Edit,
         std::nullopt,
         {"", "host1", "host2"},
         "host1",
         "\r\nhost1\r\nhost2\r\n"},
        {"delete: the box then shows its first entry",
         "A-host\r\nb-host\r\nc-host\r\n",
         1,
         TCommand::Delete,
         std::nullopt,
         {"A-host", "c-host"},
         "A-host",
         "A-host\r\nc-host\r\n"},
        {"deleting the only entry: empty text, empty file",
         "A-host\r\n",
         0,
         TCommand::Delete,
         std::nullopt,
         {},
         "",
         ""},
    };
    // Every case runs for both menus, so the host and user commands are held to one behaviour,
    // differing only in prompts and file name.
    for (const TMenu& menu : menus) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(menu.Name) + ": " + c.what);
            TComboBoxContent box = Loaded(menu, c.file);
            box.ItemIndex = c.picked;
            // Taken before the command runs, since the edit prompt offers the entry as picked. A
            // pick of -1 gives an empty string here.
            const std::string pickedEntry = c.picked >= 0 ? box.Items[c.picked] : std::string();
            dialogs_.Shown.clear();
            // Delete shows no input box, so only Append and Edit get the one scripted answer, with
            // nullopt standing for Cancel.
            if (c.command != TCommand::Delete)
                dialogs_.InputAnswers = {c.answer};

            switch (c.command) {
            case TCommand::Append:
                (commands_.*menu.Append)(box);
                break;
            case TCommand::Delete:
                (commands_.*menu.Delete)(box);
                break;
            case TCommand::Edit:
                (commands_.*menu.Edit)(box);
                break;
            }

            // The expected dialog record: the append prompt with its default, or the edit prompt
            // ending in the picked entry. Delete has an empty record, since every delete case here
            // has a valid pick.
            TLines shown;
            if (c.command == TCommand::Append)
                shown = {menu.AppendInput};
            if (c.command == TCommand::Edit)
                shown = {menu.EditInput + pickedEntry};
            EXPECT_EQ(dialogs_.Shown, shown);
            EXPECT_EQ(box.Items.Lines(), c.entries);
            EXPECT_EQ(box.Text, c.text);
            // Afterwards the user picks again before a delete or an edit.
            EXPECT_EQ(box.ItemIndex, -1);
            EXPECT_EQ(ReadFile(FilePath(menu)), c.written);
            // Only the list itself is left in the settings folder.
            EXPECT_EQ(FolderEntries(iniDir_), TLines{menu.FileName});
            // Removed so the next case starts from its own file alone, and the folder check sees
            // one entry.
            fs::remove(FilePath(menu));
        }
    }
}

TEST_F(ListCommandsTest, EditedOrderLastsUntilTheListIsReadAgain) {
    // Edit places z-host at index 1, and the file keeps that order. Reading the file again sorts
    // it, so z-host moves to the end.
    TComboBoxContent box = Loaded(menus[0], "A-host\r\nb-host\r\nc-host\r\n");
    box.ItemIndex = 1;
    dialogs_.InputAnswers = {std::string("z-host")};
    commands_.Edit_HostClick(box);
    ASSERT_EQ(ReadFile(FilePath(menus[0])), "A-host\r\nz-host\r\nc-host\r\n");

    TComboBoxContent nextStart;
    LoadListFile(IniDir + "/Hosts.txt", nextStart.Items);
    EXPECT_EQ(nextStart.Items.Lines(), (TLines{"A-host", "c-host", "z-host"}));
}

TEST_F(ListCommandsTest, CyrillicEntriesAreStoredAsWindows1251) {
    // Both answers are given as CP1251 bytes, as the box holds them. The file lists анна before
    // Юля, so the sort goes by letter for Cyrillic too, not by upper or lower case.
    TComboBoxContent box = Loaded(menus[1], "");
    dialogs_.InputAnswers = {Utf8ToCp1251("Юля")};
    commands_.Append_UserClick(box);
    dialogs_.InputAnswers = {Utf8ToCp1251("анна")};
    commands_.Append_UserClick(box);

    EXPECT_EQ(ReadFile(iniDir_ + "/Logins.txt"), Utf8ToCp1251("анна\r\nЮля\r\n"));
}

TEST_F(ListCommandsTest, DeleteOrEditWithoutAPickedEntryAsksForOne) {
    for (const TMenu& menu : menus) {
        for (auto command : {menu.Delete, menu.Edit}) {
            SCOPED_TRACE(menu.Name);
            // Right after start-up: entries, but none picked.
            TComboBoxContent box = Loaded(menu, "b\r\na\r\n");
            dialogs_.Shown.clear();

            (commands_.*command)(box);

            EXPECT_EQ(dialogs_.Shown, TLines{"message: Нужно выбрать !"});
            EXPECT_EQ(box.Items.Lines(), (TLines{"a", "b"}));
            EXPECT_EQ(box.Text, "a");
            EXPECT_EQ(ReadFile(FilePath(menu)), "b\r\na\r\n");
        }
    }
}

TEST_F(ListCommandsTest, AnIndexPastTheEndIsNoEntry) {
    // Delete: the box refuses, "Ошибка", and the file is written all the same.
    TComboBoxContent box = Loaded(menus[0], "b\na\n");
    // Index 2 in a two-entry box is one past the end.
    box.ItemIndex = 2;
    commands_.Delete_HostClick(box);
    EXPECT_EQ(dialogs_.Shown, TLines{"message: Ошибка"});
    EXPECT_EQ(box.Items.Lines(), (TLines{"a", "b"}));
    EXPECT_EQ(box.Text, "a");
    // The file is rewritten in the loaded, sorted order with CR LF, not left as the original
    // LF-only text.
    EXPECT_EQ(ReadFile(FilePath(menus[0])), "a\r\nb\r\n");

    // Edit: nothing picked to offer.
    dialogs_.Shown.clear();
    box.ItemIndex = 2;
    commands_.Edit_HostClick(box);
    EXPECT_EQ(dialogs_.Shown, TLines{"message: Нужно выбрать !"});
}

TEST_F(ListCommandsTest, MissingSettingsFolderKeepsTheChangeForThisRun) {
    // Root ignores permission bits: a settings folder below a regular file
    // cannot be written by anyone.
    WriteFile(folder_.Path() + "/plain-file", "x");
    // The Ini_Dir below it does not exist either, so each save fails. The message names the full
    // file path built from IniDir.
    IniDir = Utf8ToCp1251(folder_.Path() + "/plain-file/Ini_Dir");
    for (const TMenu& menu : menus) {
        SCOPED_TRACE(menu.Name);
        dialogs_.Shown.clear();
        // An empty box: the appended entry becomes its only entry and its text, kept in memory
        // though the save failed.
        TComboBoxContent box;
        dialogs_.InputAnswers = {std::string("pop.example.org")};

        (commands_.*menu.Append)(box);

        EXPECT_EQ(dialogs_.Shown,
                  (TLines{menu.AppendInput, "message: Не могу сохранить файл " + folder_.Path() +
                                                "/plain-file/Ini_Dir/" + menu.FileName}));
        EXPECT_EQ(box.Items.Lines(), TLines{"pop.example.org"});
        EXPECT_EQ(box.Text, "pop.example.org");
    }
}

// Runs `body` in a child process, so that what it changes of the process (its
// user, its limits) stays there; the child's failure text is its standard error.
void ExpectInChild(const std::function<std::string()>& body) {
    // The child prints its failure text and exits with 1 on failure. _Exit skips destructors and
    // atexit handlers, so the child runs none of the fixture's cleanup. An empty failure text
    // exits 0, the only code EXPECT_EXIT accepts here.
    auto run = [&body] {
        const std::string failure = body();
        std::fputs(failure.c_str(), stderr);
        std::_Exit(failure.empty() ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// Root ignores permission bits, so a child running as root becomes nobody.
bool DropRoot() {
    // A process that is not root has nothing to drop. As root, the group goes first, because after
    // setuid the process could no longer change it.
    return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
}

TEST_F(ListCommandsTest, UnwritableListLeavesTheOldFileAndKeepsTheChange) {
    struct {
        const char* what;
        fs::perms folder;
        fs::perms file;
    } cases[] = {
        // The file itself may be written, but no new file can go beside it.
        {"read-only settings folder", fs::perms(0555), fs::perms(0666)},
        // Writable folder: replacing the file would be possible, writing it is not.
        {"read-only list file", fs::perms(0777), fs::perms(0444)},
    };
    // Lets the child running as nobody reach Ini_Dir inside the temporary folder.
    fs::permissions(folder_.Path(), fs::perms(0755));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string hosts = iniDir_ + "/Hosts.txt";
        // Opened up first so WriteFile can recreate the list even if the previous case left the
        // folder read-only. The case's permissions are applied only after that.
        fs::permissions(iniDir_, fs::perms(0777));
        WriteFile(hosts, "old-host\r\n");
        fs::permissions(hosts, c.file);
        fs::permissions(iniDir_, c.folder);

        // Both cases expect the same result: the prompt, then the save message, the new entry kept
        // in the box, the old file untouched, and no other file left beside it.
        ExpectInChild([this, hosts] {
            if (!DropRoot())
                return std::string("cannot become nobody");
            TComboBoxContent box;
            LoadListFile(IniDir + "/Hosts.txt", box.Items);
            dialogs_.InputAnswers = {std::string("new-host")};
            commands_.Append_HostClick(box);
            const TLines expected = {menus[0].AppendInput, "message: Не могу сохранить файл " + hosts};
            if (dialogs_.Shown != expected)
                return "shown: " + (dialogs_.Shown.empty() ? std::string() : dialogs_.Shown.back());
            if (box.Items.Lines() != TLines{"new-host", "old-host"})
                return std::string("the box lost the change");
            if (ReadFile(hosts) != "old-host\r\n")
                return "the file holds " + ReadFile(hosts);
            if (FolderEntries(iniDir_) != TLines{"Hosts.txt"})
                return std::string("a stray file is left");
            return std::string();
        });
        // Restored so the next case can write and the temporary folder can be removed.
        fs::permissions(iniDir_, fs::perms(0777));
    }
}

TEST_F(ListCommandsTest, WriteFailingHalfwayLeavesTheOldListWhole) {
    const std::string hosts = iniDir_ + "/Hosts.txt";
    WriteFile(hosts, "old-host\r\n");
    // A disk that fills up after 8 bytes of the new list.
    ExpectInChild([this, hosts] {
        // Ignoring SIGXFSZ makes a write beyond the 8-byte file size limit fail with an error,
        // instead of killing the child.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8, 8};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TComboBoxContent box;
        LoadListFile(IniDir + "/Hosts.txt", box.Items);
        dialogs_.InputAnswers = {std::string("a-rather-long-new-host.example.org")};
        commands_.Append_HostClick(box);
        std::string failure;
        // Two dialogs are expected: the append prompt, then the save message naming the list.
        if (dialogs_.Shown.size() != 2 || dialogs_.Shown[1] != "message: Не могу сохранить файл " + hosts)
            failure += "not told; ";
        if (ReadFile(hosts) != "old-host\r\n")
            failure += "old list cut; ";
        if (FolderEntries(iniDir_) != TLines{"Hosts.txt"})
            failure += "stray file left";
        return failure;
    });
}

TEST_F(ListCommandsTest, ReplacedListKeepsItsPermissionsAndItsLink) {
    // Hosts.txt becomes a symlink to a mode 0640 file outside Ini_Dir. The save must write through
    // the link, leaving the link in place and the target's mode unchanged.
    const std::string real = folder_.Path() + "/shared-hosts.txt";
    WriteFile(real, "old\r\n");
    fs::permissions(real, fs::perms(0640));
    fs::create_symlink(real, iniDir_ + "/Hosts.txt");
    TComboBoxContent box;
    dialogs_.InputAnswers = {std::string("new")};

    commands_.Append_HostClick(box);

    // Only the prompt is shown, meaning the save went through without a message.
    EXPECT_EQ(dialogs_.Shown, TLines{menus[0].AppendInput});
    EXPECT_TRUE(fs::is_symlink(iniDir_ + "/Hosts.txt"));
    EXPECT_EQ(ReadFile(real), "new\r\n");
    EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
}

} // namespace
} // namespace varnok
