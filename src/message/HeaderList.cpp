// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "message/HeaderList.h"

#include "platform/StrUtils.h"

#include <algorithm>

namespace varnok {

namespace {

bool IsTrimmed(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Trim without a copy: the part of `text` that Trim would return.
std::string_view TrimmedView(std::string_view text) {
    while (!text.empty() && IsTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string_view TIdHeaderList::Terminator() const {
    // The separator without its trailing blanks (":" by default).
    std::string_view terminator = separator_;
    while (!terminator.empty() && IsTrimmed(terminator.back()))
        terminator.remove_suffix(1);
    return terminator;
}

void TIdHeaderList::SplitName(std::string_view entry, size_t& nameLen, size_t& terminatorLen) const {
    const std::string_view terminator = Terminator();
    size_t at = terminator.empty() ? std::string_view::npos : entry.find(terminator);
    if (at == std::string_view::npos) {
        nameLen = 0;
        terminatorLen = 0;
    } else {
        nameLen = at;
        terminatorLen = terminator.size();
    }
}

std::string TIdHeaderList::NameAt(int index) const {
    if (index < 0 || index >= Count())
        return {};
    const std::string& entry = (*this)[index];
    size_t nameLen = 0, terminatorLen = 0;
    SplitName(entry, nameLen, terminatorLen);
    std::string_view name = std::string_view(entry).substr(0, nameLen);
    return namesCaseSensitive_ ? std::string(name) : UpperCase(name);
}

int TIdHeaderList::IndexOfHeader(std::string_view name) const {
    // Compared in place, the listing looks up several names in every
    // message. The comparison ignores case either way, so the upper-casing
    // of NameAt need not be done here.
    const std::string_view terminator = Terminator();
    const size_t n = name.size();
    for (int i = 0; i < Count(); ++i) {
        const std::string_view entry = (*this)[i];
        if (n > 0 && !terminator.empty()) {
            // A name of n characters is followed by the terminator; only
            // then is it worth looking for an earlier one.
            if (entry.size() < n + terminator.size() ||
                entry.compare(n, terminator.size(), terminator) != 0 || !SameText(entry.substr(0, n), name))
                continue;
            if (entry.find(terminator) == n)
                return i;
            continue;
        }
        size_t nameLen = 0, terminatorLen = 0;
        SplitName(entry, nameLen, terminatorLen);
        if (SameText(entry.substr(0, nameLen), name))
            return i;
    }
    return -1;
}

std::string TIdHeaderList::ValueAt(int index) const {
    if (index < 0 || index >= Count())
        return {};
    const std::string& entry = (*this)[index];
    size_t nameLen = 0, terminatorLen = 0;
    SplitName(entry, nameLen, terminatorLen);
    // The value starts after the name and one character, the colon; an entry
    // without one loses its first character.
    size_t start = std::min(entry.size(), nameLen + std::max<size_t>(terminatorLen, 1));
    std::string value(TrimmedView(std::string_view(entry).substr(start)));
    if (!unfoldOnRead_)
        return value;
    // Joining trimmed pieces with one blank each time, then trimming, equals
    // joining the non-empty trimmed pieces with single blanks; done that way
    // it stays linear in the header's length.
    for (int j = index + 1; j < Count() && IsContinuation((*this)[j]); ++j) {
        const std::string_view piece = TrimmedView((*this)[j]);
        if (piece.empty())
            continue;
        if (!value.empty())
            value += ' ';
        value += piece;
    }
    return value;
}

void TIdHeaderList::SetValueOf(std::string_view name, std::string_view value) {
    int i = IndexOfHeader(name);
    if (value.empty()) {
        if (i < 0)
            return;
        if (foldOnWrite_)
            RemoveContinuationLines(i);
        Delete(i);
        return;
    }
    if (i < 0) {
        Insert(Count(), std::string());
        i = Count() - 1;
    }
    std::string line;
    line.reserve(name.size() + separator_.size() + value.size());
    line.append(name).append(separator_).append(value);
    if (foldOnWrite_) {
        RemoveContinuationLines(i);
        FoldInto(i, line);
    } else {
        (*this)[i] = std::move(line);
    }
}

void TIdHeaderList::ToNameValueList(TStringList& dest) const {
    for (const std::string& entry : Lines()) {
        size_t at = separator_.empty() ? std::string::npos : entry.find(separator_);
        if (at == std::string::npos) {
            dest.Add(entry);
            continue;
        }
        std::string line;
        line.reserve(entry.size());
        line.append(entry, 0, at).append("=").append(entry, at + separator_.size());
        dest.Add(std::move(line));
    }
}

void TIdHeaderList::RemoveContinuationLines(int index) {
    if (index < 0 || index >= Count())
        return;
    int n = 0;
    while (index + 1 + n < Count() && IsContinuation((*this)[index + 1 + n]))
        ++n;
    DeleteRange(index + 1, n);
}

// The base list deletes and inserts one line at a time, each shifting the rest
// of the list; shifting once per range keeps long folded headers linear.
void TIdHeaderList::DeleteRange(int first, int count) {
    if (count <= 0)
        return;
    for (int j = first; j + count < Count(); ++j)
        (*this)[j] = std::move((*this)[j + count]);
    for (int k = 0; k < count; ++k)
        Delete(Count() - 1);
}

void TIdHeaderList::InsertRange(int at, TStringList&& pieces) {
    int n = pieces.Count();
    if (n == 0)
        return;
    int oldCount = Count();
    for (int k = 0; k < n; ++k)
        Insert(Count(), std::string());
    for (int j = oldCount - 1; j >= at; --j)
        (*this)[j + n] = std::move((*this)[j]);
    for (int k = 0; k < n; ++k)
        (*this)[at + k] = std::move(pieces[k]);
}

void TIdHeaderList::FoldInto(int index, std::string_view line) {
    if (index < 0 || index >= Count())
        return;
    TStringList pieces = FoldText(line);
    (*this)[index] = std::move(pieces[0]);
    pieces.Delete(0);
    InsertRange(index + 1, std::move(pieces));
}

TStringList TIdHeaderList::FoldText(std::string_view line) const {
    std::string wrapped = WrapHeaderText(line, "\r\n ", "\t ,", foldWidth_);
    TStringList pieces;
    // A continuation piece made only of control characters would right-trim
    // to an empty entry, which ends a header block and would cut the header
    // in two; it adds nothing to the unfolded value, so it is left out.
    auto addPiece = [&pieces](std::string_view piece) {
        std::string trimmed = TrimRight(piece);
        if (pieces.Empty() || !trimmed.empty())
            pieces.Add(std::move(trimmed));
    };
    std::string_view rest = wrapped;
    for (;;) {
        size_t at = rest.find("\r\n");
        if (at == std::string_view::npos) {
            // A break at the very end leaves no empty last piece.
            addPiece(rest);
            break;
        }
        addPiece(rest.substr(0, at));
        rest.remove_prefix(at + 2);
    }
    return pieces;
}

std::string TIdHeaderList::WrapHeaderText(std::string_view line, std::string_view breakText,
                                          std::string_view breakChars, int maxCol) {
    // Positions are 1-based as in the folding rule: at(p) is line[p - 1].
    const int len = static_cast<int>(line.size());
    auto at = [&](int p) { return line[static_cast<size_t>(p - 1)]; };
    auto isBreakChar = [&](char c) { return breakChars.find(c) != std::string_view::npos; };
    auto slice = [&](int from, int to) { // line[from..to], inclusive
        return to < from ? std::string_view()
                         : line.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
    };
    const int breakLen = static_cast<int>(breakText.size());
    // A fold already in the line is kept as it stands. The encoded-word
    // encoder folds with CR LF TAB, so a blank of breakText also matches a
    // TAB there (and the other way round); otherwise a second break would be
    // added right after that TAB.
    auto isBlank = [](char ch) { return ch == ' ' || ch == '\t'; };
    auto isExistingBreak = [&](int p) {
        if (p + breakLen - 1 > len)
            return false;
        for (int k = 0; k < breakLen; ++k) {
            const char want = breakText[static_cast<size_t>(k)];
            const char have = at(p + k);
            if (isBlank(want) ? !isBlank(have) : UpCaseChar(want) != UpCaseChar(have))
                return false;
        }
        return true;
    };

    std::string result;
    result.reserve(line.size() + line.size() / 16 + 8);
    int col = 1, pos = 1, linePos = 1, breakPos = 0;
    bool inQuotes = false, existingBreak = false;
    while (pos <= len) {
        // Windows-1251 has no lead bytes, so no double-byte character to skip.
        const char c = at(pos);
        if (breakLen > 0 && c == breakText[0]) {
            if (!inQuotes) {
                existingBreak = isExistingBreak(pos);
                if (existingBreak) {
                    pos += breakLen - 1;
                    breakPos = pos;
                }
            }
        } else if (isBreakChar(c)) {
            if (!inQuotes)
                breakPos = pos;
        } else if (c == '"') {
            inQuotes = !inQuotes;
        }
        ++pos;
        ++col;
        if (!inQuotes && (existingBreak || (col > maxCol && breakPos > linePos))) {
            col = pos - breakPos;
            result.append(slice(linePos, breakPos));
            if (c != '"') {
                // Only the scan moves on; the skipped characters still begin
                // the next piece.
                while (pos <= len && (isBreakChar(at(pos)) || at(pos) == '\r' || at(pos) == '\n'))
                    ++pos;
            }
            if (!existingBreak && pos < len)
                result.append(breakText);
            linePos = breakPos + 1;
            existingBreak = false;
        }
    }
    result.append(slice(linePos, len));
    return result;
}

void TIdHeaderList::AddStrings(const TStringList& other) {
    for (const std::string& l : other.Lines())
        Add(l);
}

} // namespace varnok
