// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A mailbox window that records what the connection dialog does to it.

#include "app/RecordedRows.h"
#include "app/listing/MailboxWindow.h"
#include "platform/Cp1251.h"

#include <functional>
#include <string>
#include <vector>

namespace varnok {

class TFakeMailboxWindow : public TMailboxWindow {
  public:
    // UTF-8, for readable comparisons.
    std::vector<std::string> Memo;
    std::string Heading = "Список собщений.";
    std::string Status;
    TRecordedRows Rows;
    int Opened = 0;
    // Runs while the window is "shown".
    std::function<void()> WhileOpen;

    void AddMemoLine(const std::string& line) override { Memo.push_back(Cp1251ToUtf8(line)); }
    void SetHeading(const std::string& caption) override { Heading = Cp1251ToUtf8(caption); }
    void SetStatusText(const std::string& text) override { Status = Cp1251ToUtf8(text); }
    TMessageRowSink& MessageRows() override { return Rows; }
    void OpenMailbox() override {
        ++Opened;
        if (WhileOpen)
            WhileOpen();
    }
};

} // namespace varnok
