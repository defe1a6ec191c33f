// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// User dialogs for headless tests: every box shown is recorded (as UTF-8, with
// its kind), confirmation and input boxes answer from a script.

#include "app/common/UserDialogs.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnok {

class TScriptedDialogs : public TUserDialogs {
  public:
    // "message: ...", "confirm: ...", "error: ...", "input: <caption>|<prompt>|<default>".
    std::vector<std::string> Shown;
    // Answers of the confirmation boxes, in order (true = OK).
    std::deque<bool> ConfirmAnswers;
    // Answers of the input boxes: a text for OK, nullopt for Cancel.
    std::deque<std::optional<std::string>> InputAnswers;
    // Runs while a box is open (a box is modal, but its owner's code waits).
    std::function<void()> WhileShown;

    void ShowMessage(const std::string& text) override { Record("message: " + Cp1251ToUtf8(text)); }

    bool Confirm(const std::string& text) override {
        Record("confirm: " + Cp1251ToUtf8(text));
        if (ConfirmAnswers.empty()) {
            ADD_FAILURE() << "unexpected confirmation box: " << Cp1251ToUtf8(text);
            return false;
        }
        bool answer = ConfirmAnswers.front();
        ConfirmAnswers.pop_front();
        return answer;
    }

    void ShowError(const std::string& text) override { Record("error: " + Cp1251ToUtf8(text)); }

    std::string InputBox(const std::string& caption, const std::string& prompt,
                         const std::string& defaultText) override {
        Record("input: " + Cp1251ToUtf8(caption) + "|" + Cp1251ToUtf8(prompt) + "|" +
               Cp1251ToUtf8(defaultText));
        if (InputAnswers.empty()) {
            ADD_FAILURE() << "unexpected input box: " << Cp1251ToUtf8(prompt);
            return defaultText;
        }
        std::optional<std::string> answer = InputAnswers.front();
        InputAnswers.pop_front();
        return answer ? *answer : defaultText;
    }

  private:
    void Record(std::string entry) {
        Shown.push_back(std::move(entry));
        if (WhileShown)
            WhileShown();
    }
};

} // namespace varnok
