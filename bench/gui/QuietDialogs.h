// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The windows' boxes for a benchmark: nobody to answer, so every question is
// refused (the close query after a fetch keeps the session) and what would
// have been shown is kept for the report.

#include "app/common/UserDialogs.h"

#include <string>
#include <vector>

namespace varnok {

class TQuietDialogs : public TUserDialogs {
  public:
    std::vector<std::string> Shown;
    void ShowMessage(const std::string& text) override { Shown.push_back(text); }
    bool Confirm(const std::string&) override { return false; }
    void ShowError(const std::string& text) override { Shown.push_back(text); }
    std::string InputBox(const std::string&, const std::string&, const std::string& defaultText) override {
        return defaultText;
    }
};

} // namespace varnok
