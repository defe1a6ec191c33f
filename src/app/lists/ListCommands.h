// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The popup menus of the connection dialog's Host and User boxes: add, delete
// and edit an entry. Every change is written to the box's list file at once.

#include "app/common/UserDialogs.h"
#include "app/lists/HostUserLists.h"

#include <string>

namespace varnok {

// What both add commands offer in their input box.
inline constexpr const char* ExampleMailAddress = "myuser@example.com";

// One list: the file in the settings folder and the input box's prompts
// (UTF-8).
struct TListKind {
    const char* FileName;
    const char* AppendPrompt;
    const char* EditPrompt;
};
inline constexpr TListKind HostList{"Hosts.txt", "Введите адрес сервера", "Исправьте адрес сервера"};
inline constexpr TListKind UserList{"Logins.txt", "Введите адрес юзера ", "Исправьте адрес отправителя"};

class TListCommands {
  public:
    explicit TListCommands(TUserDialogs& dialogs) : dialogs_(dialogs) {}

    // menHost: "Добавить строку", "Удалить строку", "Редактировать строку".
    void Append_HostClick(TComboBoxContent& hostBox) { Append(HostList, hostBox); }
    void Delete_HostClick(TComboBoxContent& hostBox) { Delete(HostList, hostBox); }
    void Edit_HostClick(TComboBoxContent& hostBox) { Edit(HostList, hostBox); }
    // menUser: "Добавить юзера", "Удалить юзера", "Править юзера".
    void Append_UserClick(TComboBoxContent& userBox) { Append(UserList, userBox); }
    void Delete_UserClick(TComboBoxContent& userBox) { Delete(UserList, userBox); }
    void Edit_UserClick(TComboBoxContent& userBox) { Edit(UserList, userBox); }

    // The input box's answer, whichever button closed it, becomes an entry in
    // its alphabetical place and the box's text.
    void Append(const TListKind& list, TComboBoxContent& box);
    // Removes the picked entry; the box shows its first entry afterwards.
    void Delete(const TListKind& list, TComboBoxContent& box);
    // Replaces the picked entry by the input box's answer in the same place,
    // even when that breaks the alphabetical order (until the list is read again).
    void Edit(const TListKind& list, TComboBoxContent& box);

  private:
    bool EntryPicked(const TComboBoxContent& box);
    std::string Ask(const char* prompt, const std::string& defaultText);
    void Save(const TListKind& list, const TComboBoxContent& box);

    TUserDialogs& dialogs_;
};

} // namespace varnok
