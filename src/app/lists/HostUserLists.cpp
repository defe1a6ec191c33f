// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/lists/HostUserLists.h"

#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "platform/FileUtils.h"

namespace varnok {

namespace {

// File failures carry the path as the file system spells it (UTF-8); the
// windows show Windows-1251.
[[noreturn]] void RethrowForWindows(const Exception& e) {
    throw EInOutError(Utf8ToCp1251(e.Message()));
}

} // namespace

void LoadListFile(const std::string& path, TStringList& items) {
    TStringList lines;
    try {
        lines.SetText(ReadWholeFile(Cp1251ToUtf8(path)));
    } catch (const Exception& e) {
        RethrowForWindows(e);
    }
    items.Clear();
    for (const std::string& line : lines.Lines())
        items.Add(line);
}

void SaveListFile(const std::string& path, const TStringList& items) {
    try {
        ReplaceWholeFile(Cp1251ToUtf8(path), items.Text());
    } catch (const Exception& e) {
        RethrowForWindows(e);
    }
}

std::string FirstEntry(const TStringList& items) {
    return items.Empty() ? std::string() : items[0];
}

} // namespace varnok
