// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/MessageClient.h"

#include "reception/ResponseLines.h"

namespace varnok {

TIdMessageClient::TIdMessageClient() {
    reader_.DropRestAfterLimit = [this](const std::string& delimiter, uint64_t maxBytes) {
        DropRestAfterLimit(delimiter, maxBytes);
    };
}

TIdMessageClient::~TIdMessageClient() = default;

void TIdMessageClient::DropRestAfterLimit(const std::string& delimiter, uint64_t maxBytes) noexcept {
    try {
        TIdBoundedReads bound(*this, maxBytes, ReadTimeout);
        DropResponseLines(LineInput(), delimiter);
        return;
    } catch (...) {
        // Beyond its bound, cut off or unreadable: the rest is lost in what
        // follows.
    }
    try {
        if (IsConnected())
            CloseTcp();
    } catch (...) {
    }
}

} // namespace varnok
