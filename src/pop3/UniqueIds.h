// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The unique ids of RFC 1939's UIDL: each message's id, the same in every
// session for as long as the message is on the server.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

inline constexpr size_t MaxUidLength = 70;

// An id as RFC 1939 allows it: 1 to 70 characters 0x21 to 0x7E.
[[nodiscard]] bool IsValidUid(std::string_view id);

// The ids of messages 1 to count.size() from the lines of a UIDL list
// ("n id", a leading dot taken off as the server doubles it): message n at
// index n - 1. A message the list leaves out, gives more than one id or an
// id RFC 1939 does not allow, gets none (""); so do messages whose ids are
// the same, since neither can be told from the other.
class TUidList {
  public:
    explicit TUidList(int count);
    void AddLine(std::string_view line);
    // Ends the list and hands it over (once): ids given twice are dropped.
    [[nodiscard]] std::vector<std::string> Finish();

  private:
    std::vector<std::string> ids_;
    std::vector<bool> malformed_;
};

} // namespace varnok
