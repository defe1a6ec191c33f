// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The live progress line of varnok-cli fetch on a terminal: message k of n,
// the bytes received and the rate. It is drawn whenever the fetch's progress
// report says (TFetchStatus, at most ten times a second).

#include "app/fetch/FetchStatus.h"

#include <ostream>

namespace varnok {

class TFetchProgress {
  public:
    // Draws nothing unless `enabled` (standard error is a terminal).
    TFetchProgress(std::ostream& err, bool enabled);

    // Draws the line anew.
    void Show(const TMessageProgress& progress);
    // Removes the line, so that other text starts at the left margin.
    void Clear();

  private:
    std::ostream& err_;
    const bool enabled_;
    bool drawn_ = false;
};

} // namespace varnok
