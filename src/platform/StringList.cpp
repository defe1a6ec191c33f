// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/StringList.h"

#include "platform/FileUtils.h"
#include "platform/StrUtils.h"

#include <algorithm>

namespace varnok {

namespace {
bool LessText(const std::string& a, const std::string& b) {
    return AnsiCompareText(a, b) < 0;
}
} // namespace

int TStringList::Add(std::string line) {
    if (!sorted_) {
        lines_.push_back(std::move(line));
        return Count() - 1;
    }
    // upper_bound finds the first line that sorts after the new one, so a line that compares equal
    // to existing ones goes after them and duplicates keep the order they were added in.
    auto at = std::upper_bound(lines_.begin(), lines_.end(), line, LessText);
    int index = static_cast<int>(at - lines_.begin());
    lines_.insert(at, std::move(line));
    return index;
}

void TStringList::Insert(int index, std::string line) {
    // An index outside 0..Count() is clamped, so -5 inserts at the front and 99 at the end. Insert
    // does not look at sorted mode.
    lines_.insert(lines_.begin() + std::clamp(index, 0, Count()), std::move(line));
}

void TStringList::Delete(int index) {
    // An out-of-range index is ignored. SetValue relies on this when it passes -1 for a name it
    // did not find.
    if (index >= 0 && index < Count())
        lines_.erase(lines_.begin() + index);
}

std::string TStringList::Text() const {
    size_t total = 0;
    for (const auto& l : lines_)
        total += l.size() + 2;
    std::string out;
    // Reserving each line's length plus two bytes for CR LF lets the joined text be built without
    // reallocating.
    out.reserve(total);
    for (const auto& l : lines_) {
        out += l;
        out += "\r\n";
    }
    return out;
}

void TStringList::SetText(std::string_view text) {
    lines_.clear();
    // Everything from the first zero byte on is dropped before splitting.
    if (auto zero = text.find('\0'); zero != std::string_view::npos)
        text = text.substr(0, zero);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            Add(std::string(text.substr(start)));
            break;
        }
        Add(std::string(text.substr(start, end - start)));
        // CR LF counts as one break, and a lone CR or LF counts as one each. For example,
        // "a\r\n\nb" gives "a", "", "b", and "a\r\n" gives only "a", with no empty last line.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
}

int TStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& l = lines_[static_cast<size_t>(i)];
        size_t eq = l.find('=');
        // Only the part before the first "=" is compared, so a line without "=" never matches any
        // name.
        if (eq != std::string::npos && SameText(std::string_view(l).substr(0, eq), name))
            return i;
    }
    return -1;
}

std::string TStringList::Values(std::string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
    int i = IndexOfName(name);
    // An empty value means removal, and removing a name that is not there does nothing.
    if (value.empty()) {
        Delete(i);
        return;
    }
    std::string line = std::string(name) + "=" + std::string(value);
    if (i < 0)
        Add(std::move(line));
    else
        lines_[static_cast<size_t>(i)] = std::move(line);
}

std::string TStringList::Names(int index) const {
    const std::string& l = (*this)[index];
    size_t eq = l.find('=');
    return eq == std::string::npos ? std::string() : l.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
    const std::string& l = (*this)[index];
    size_t eq = l.find('=');
    return eq == std::string::npos ? std::string() : l.substr(eq + 1);
}

int TStringList::IndexOf(std::string_view line) const {
    for (int i = 0; i < Count(); ++i)
        if (sorted_ ? AnsiCompareText(lines_[static_cast<size_t>(i)], line) == 0
                    : SameText(lines_[static_cast<size_t>(i)], line))
            return i;
    return -1;
}

void TStringList::SetSorted(bool sorted) {
    // stable_sort keeps lines that compare equal in their current order. Turning sorted mode off
    // leaves the order as it is.
    if (sorted && !sorted_)
        std::stable_sort(lines_.begin(), lines_.end(), LessText);
    sorted_ = sorted;
}

void TStringList::LoadFromFile(const std::string& path) {
    // The whole file goes through SetText, so its line-break and zero-byte rules apply to the
    // file's content.
    SetText(ReadWholeFile(path));
}

void TStringList::SaveToFile(const std::string& path) const {
    WriteWholeFile(path, Text());
}

} // namespace varnok
