// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// An ordered list of 8-bit text lines with name=value lookup, as the rest of
// the program keeps header lines, reply lines and the server and user lists.

#include <string>
#include <string_view>
#include <vector>

namespace varnok {

class TStringList {
  public:
    int Count() const { return static_cast<int>(lines_.size()); }
    bool Empty() const { return lines_.empty(); }
    const std::string& operator[](int i) const { return lines_.at(static_cast<size_t>(i)); }
    std::string& operator[](int i) { return lines_.at(static_cast<size_t>(i)); }
    const std::vector<std::string>& Lines() const { return lines_; }

    // Appends, or in sorted mode inserts at the line's place; returns the index.
    int Add(std::string line);
    void Insert(int index, std::string line);
    void Delete(int index);
    void Clear() { lines_.clear(); }
    void Assign(const TStringList& other) { lines_ = other.lines_; }

    // Every line followed by CR LF.
    std::string Text() const;
    // Replaces the lines: splits at CR LF, a lone CR or a lone LF; a zero byte
    // ends the text; a last line without a break counts as well.
    void SetText(std::string_view text);

    // name=value lines: the first line whose part before its first "=" equals
    // the name without regard to ASCII case.
    int IndexOfName(std::string_view name) const;
    std::string Values(std::string_view name) const;
    // Replaces the value of the named line, appends one, or removes the line
    // when the value is empty.
    void SetValue(std::string_view name, std::string_view value);
    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    int IndexOf(std::string_view line) const;

    // Sorted mode keeps the lines in alphabetical order without regard to
    // case (Windows-1251 letters included); duplicates are kept.
    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);

    // Raises EFOpenError / EFCreateError naming the file and the reason.
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;

  private:
    std::vector<std::string> lines_;
    bool sorted_ = false;
};

} // namespace varnok
