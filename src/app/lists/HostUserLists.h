// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The server and user lists: Hosts.txt and Logins.txt in the settings folder,
// plain Windows-1251 text, one entry per line, and the combo boxes that show them.

#include "platform/StringList.h"

#include <string>

namespace varnok {

// Entries and text of an editable combo box that keeps its entries sorted
// alphabetically without regard to case.
struct TComboBoxContent {
    TComboBoxContent() { Items.SetSorted(true); }
    TStringList Items;
    std::string Text;
    // The entry the user picked from the drop-down list; -1 for none.
    int ItemIndex = -1;
};

// Replaces every entry of `items` by the lines of the file (CR LF, lone CR
// or lone LF end a line; a zero byte ends the content); in sorted mode each
// line takes its place. `items` is unchanged when the file cannot be read.
// `path` is Windows-1251; failures raise an Exception whose text names the
// file and the system's reason.
void LoadListFile(const std::string& path, TStringList& items);

// Writes all entries in their order, each followed by CR LF, replacing the
// file as a whole: a write that fails leaves the old list as it was.
void SaveListFile(const std::string& path, const TStringList& items);

// The first entry, or empty when there is none.
std::string FirstEntry(const TStringList& items);

} // namespace varnok
