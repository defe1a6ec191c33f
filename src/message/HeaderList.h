// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Header lines of a message or a message part, one entry per physical line as
// received: a folded header is its "Name: value" line followed by continuation
// entries that begin with a blank or a TAB. Adds lookup by name (unfolding),
// setting with folding, and the "Name=value" copy the mailbox window reads.

#include "platform/StringList.h"

#include <string>
#include <string_view>

namespace varnok {

class TIdHeaderList : public TStringList {
  public:
    TIdHeaderList() = default;

    // Settings; the program keeps the defaults, the setters exist for tests
    // and for callers that need another layout.
    const std::string& Separator() const { return separator_; }
    void SetSeparator(std::string separator) { separator_ = std::move(separator); }
    bool NamesCaseSensitive() const { return namesCaseSensitive_; }
    void SetNamesCaseSensitive(bool value) { namesCaseSensitive_ = value; }
    bool UnfoldOnRead() const { return unfoldOnRead_; }
    void SetUnfoldOnRead(bool value) { unfoldOnRead_ = value; }
    bool FoldOnWrite() const { return foldOnWrite_; }
    void SetFoldOnWrite(bool value) { foldOnWrite_ = value; }
    int FoldWidth() const { return foldWidth_; }
    void SetFoldWidth(int value) { foldWidth_ = value; }

    // Text before the first ":" of the entry, upper-cased unless names are
    // case sensitive; empty for an entry without ":" or an index outside the list.
    std::string NameAt(int index) const;
    // First entry (continuations included) whose name equals `name` without
    // regard to case; -1 if none.
    int IndexOfHeader(std::string_view name) const;
    // Value of the header whose first line is at `index`, continuation entries
    // joined by one blank, trimmed; empty outside the list.
    std::string ValueAt(int index) const;
    std::string ValueOf(std::string_view name) const { return ValueAt(IndexOfHeader(name)); }
    // Replaces the first header of that name in place, appends a new one, or
    // removes it (with its continuations) when `value` is empty.
    void SetValueOf(std::string_view name, std::string_view value);
    // Appends every entry to `dest` with its first ": " turned into "=".
    void ToNameValueList(TStringList& dest) const;

    void RemoveContinuationLines(int index);
    // Entry `index` becomes the first folded piece of `line`, the further
    // pieces are inserted after it. Does nothing for an index outside the list.
    void FoldInto(int index, std::string_view line);
    // The folded pieces of `line` at FoldWidth.
    TStringList FoldText(std::string_view line) const;
    // Inserts `breakText` after the last break character seen before a line
    // grows past `maxCol`; never breaks inside double quotes. A break already
    // in the line (breakText, where a blank may also be a TAB) is kept as is.
    static std::string WrapHeaderText(std::string_view line, std::string_view breakText,
                                      std::string_view breakChars, int maxCol);

    void AddStrings(const TStringList& other);

    static bool IsContinuation(std::string_view entry) {
        return !entry.empty() && (entry[0] == ' ' || entry[0] == '\t');
    }

  private:
    // What ends a name: Separator without its trailing blanks.
    std::string_view Terminator() const;
    // Length of the entry's name and of what ends it (0 when absent).
    void SplitName(std::string_view entry, size_t& nameLen, size_t& terminatorLen) const;
    void DeleteRange(int first, int count);
    void InsertRange(int at, TStringList&& pieces);

    std::string separator_ = ": ";
    bool namesCaseSensitive_ = false;
    bool unfoldOnRead_ = true;
    bool foldOnWrite_ = true;
    int foldWidth_ = 78;
};

} // namespace varnok
