// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The capabilities a POP3 server lists in answer to CAPA (RFC 2449): one per
// line, its tag first and any arguments after it ("STLS", "SASL PLAIN",
// "TOP"). A server that does not know CAPA answers "-ERR" and lists none.

#include "reception/MessageClient.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

class TPop3Capabilities {
  public:
    // Keeps this many lines of a list; the rest is read and dropped, so a
    // server cannot fill the memory with an endless list.
    static constexpr size_t MaxLines = 100;
    // A list may take this many bytes as received; past them the connection
    // is closed (EIdReadLimitExceeded), so an endless list cannot hold the
    // session either.
    static constexpr uint64_t MaxListBytes = uint64_t{1} << 20;

    TPop3Capabilities() = default;
    explicit TPop3Capabilities(std::vector<std::string> lines);

    // Reads the list that follows a positive answer to CAPA, up to its line
    // of a single "." (a leading "." of other lines removed), MaxListBytes
    // at most.
    static TPop3Capabilities ReadList(TIdMessageClient& connection);

    // Whether a capability with this tag is listed (compared without regard
    // to case).
    [[nodiscard]] bool Has(std::string_view tag) const;
    [[nodiscard]] const std::vector<std::string>& Lines() const { return lines_; }

  private:
    std::vector<std::string> lines_;
};

} // namespace varnok
