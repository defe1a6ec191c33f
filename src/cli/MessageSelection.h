// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Which messages a varnok-cli command is about: "all", "new" (those not
// stored before), or message numbers and ranges such as "1,3,7-9".

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace varnok {

class TMessageSelection {
  public:
    // No message.
    TMessageSelection() = default;
    // Raises std::invalid_argument with a message for the user on anything
    // but "all", "new" (where `newAllowed`) or comma-separated numbers (from
    // 1) and ranges "a-b", a <= b.
    static TMessageSelection Parse(std::string_view text, bool newAllowed = false);

    bool All() const { return all_; }
    // Every message not stored before: the caller tells which those are.
    bool New() const { return new_; }
    // The highest number named; 0 for "all" or no message.
    int HighestNumber() const;
    // One flag per row (message number - 1) of a mailbox of `count` messages;
    // for "new", the rows `stored` says no to. Numbers above `count` must
    // have been refused by the caller.
    std::vector<bool> Rows(int count, const std::function<bool(int number)>& stored = {}) const;

  private:
    bool all_ = false;
    bool new_ = false;
    std::vector<std::pair<int, int>> ranges_;
};

} // namespace varnok
