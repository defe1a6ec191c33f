// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The user dialogs as Qt message and input boxes, modal over the active window.

#include "app/common/UserDialogs.h"

namespace varnok {

class TQtUserDialogs : public TUserDialogs {
  public:
    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    void ShowError(const std::string& text) override;
    std::string InputBox(const std::string& caption, const std::string& prompt,
                         const std::string& defaultText) override;
};

} // namespace varnok
