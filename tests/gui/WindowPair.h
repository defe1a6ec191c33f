// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The connection dialog and the mailbox window, made and wired as the program
// makes them, for the window tests; and the connect button pressed with typed
// fields, with a step that runs once the mailbox window shows its whole list
// (the press returns only after that window has closed).

#include "app/ScriptedDialogs.h"
#include "app/common/SharedValues.h"
#include "app/connect/NetworkWait.h"
#include "app/forms/ConnectionForm.h"
#include "app/forms/MailboxForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace varnok::test {

class TWindowPair {
  public:
    TWindowPair() = default;
    TWindowPair(const TWindowPair&) = delete;
    TWindowPair& operator=(const TWindowPair&) = delete;
    ~TWindowPair() { Close(); }

    // `asProgramGlobals`: also Form1 and Form2, through which the menus and
    // the fetch reach the windows.
    void Open(bool asProgramGlobals) {
        Dialog = std::make_unique<TForm2>(Dialogs, Wait);
        Mailbox = std::make_unique<TForm1>(Wait);
        Dialog->SetMailboxWindow(Mailbox.get());
        globals_ = asProgramGlobals;
        if (globals_) {
            Form2 = Dialog.get();
            Form1 = Mailbox.get();
        }
    }

    // Ends the session without a word to the server and destroys the windows.
    void Close() {
        if (Dialog)
            Dialog->IdPOP31().CloseSession();
        if (globals_) {
            Form2 = nullptr;
            Form1 = nullptr;
            globals_ = false;
        }
        Dialog.reset();
        Mailbox.reset();
    }

    // Types the fields and presses the connect button; `whenShown` runs once
    // the mailbox window shows, while the press still runs.
    void Connect(const std::string& host, int port, const std::string& user, const std::string& password,
                 std::function<void()> whenShown) {
        Dialog->ComboHost->setEditText(QString::fromStdString(host));
        Dialog->edPort->setText(QString::number(port));
        Dialog->ComboUser->setEditText(QString::fromStdString(user));
        Dialog->edPass->setText(QString::fromStdString(password));
        Dialog->show();
        whenShown_ = std::move(whenShown);
        pressDone_ = false;
        QTimer::singleShot(0, Mailbox.get(), [this] { RunWhenShown(); });
        Dialog->Button1->click();
        pressDone_ = true;
    }

    TScriptedDialogs Dialogs;
    TNetworkWait Wait;
    std::unique_ptr<TForm2> Dialog;
    std::unique_ptr<TForm1> Mailbox;

  private:
    void RunWhenShown() {
        if (!Mailbox->isVisible() || Mailbox->Listing()) {
            // Not shown yet, or never, or still filling: look again while
            // the press runs.
            if (!pressDone_)
                QTimer::singleShot(10, Mailbox.get(), [this] { RunWhenShown(); });
            return;
        }
        if (whenShown_)
            whenShown_();
    }

    bool globals_ = false;
    bool pressDone_ = false;
    std::function<void()> whenShown_;
};

} // namespace varnok::test
