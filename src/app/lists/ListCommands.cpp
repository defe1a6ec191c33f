// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/lists/ListCommands.h"

#include "app/common/SharedValues.h"
#include "app/lists/StartUp.h"
#include "platform/Cp1251.h"

#include <exception>

namespace varnok {

namespace {

const std::string inputCaption = "~~~ *** ~~~";

} // namespace

// Each command leaves no entry picked: the box's text is set by the program,
// so a further delete or edit asks the user to pick its entry first.

void TListCommands::Append(const TListKind& list, TComboBoxContent& box) {
    const std::string entry = Ask(list.AppendPrompt, ExampleMailAddress);
    box.Items.Add(entry);
    box.Text = entry;
    box.ItemIndex = -1;
    Save(list, box);
}

void TListCommands::Delete(const TListKind& list, TComboBoxContent& box) {
    if (!EntryPicked(box))
        return;
    // The box refuses to remove what it does not hold; the file is written all the same.
    if (box.ItemIndex < box.Items.Count())
        box.Items.Delete(box.ItemIndex);
    else
        dialogs_.ShowMessage(Utf8ToCp1251("Ошибка"));
    box.Text = FirstEntry(box.Items);
    box.ItemIndex = -1;
    Save(list, box);
}

void TListCommands::Edit(const TListKind& list, TComboBoxContent& box) {
    // An index past the end (the list changed under it) is no entry either.
    if (box.ItemIndex >= box.Items.Count())
        box.ItemIndex = -1;
    if (!EntryPicked(box))
        return;
    const std::string entry = Ask(list.EditPrompt, box.Items[box.ItemIndex]);
    box.Items[box.ItemIndex] = entry;
    box.Text = entry;
    box.ItemIndex = -1;
    Save(list, box);
}

bool TListCommands::EntryPicked(const TComboBoxContent& box) {
    if (box.ItemIndex >= 0)
        return true;
    dialogs_.ShowMessage(Utf8ToCp1251("Нужно выбрать !"));
    return false;
}

std::string TListCommands::Ask(const char* prompt, const std::string& defaultText) {
    return dialogs_.InputBox(inputCaption, Utf8ToCp1251(prompt), defaultText);
}

void TListCommands::Save(const TListKind& list, const TComboBoxContent& box) {
    const std::string path = JoinPath(IniDir, list.FileName);
    try {
        SaveListFile(path, box.Items);
    } catch (const std::exception&) {
        dialogs_.ShowMessage(Utf8ToCp1251("Не могу сохранить файл ") + path);
    }
}

} // namespace varnok
