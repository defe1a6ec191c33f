// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// How the window commands talk to the user: message, confirmation, error and
// input boxes. Texts are Windows-1251; the window front end converts them.

#include <string>

namespace varnok {

class TUserDialogs {
  public:
    virtual ~TUserDialogs() = default;

    // A plain message box with an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // A confirmation box with a question icon and OK / Cancel; true for OK
    // (Cancel and closing the box give false).
    virtual bool Confirm(const std::string& text) = 0;
    // The standard error box showing a failure's own text.
    virtual void ShowError(const std::string& text) = 0;
    // A modal input box with caption, prompt and an edit field holding
    // defaultText; returns the field's text after OK, defaultText after Cancel.
    virtual std::string InputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& defaultText) = 0;
};

} // namespace varnok
