// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The connection dialog Form2: server, port, user and password, and the
// connect button. The application's main window.

#include "app/connect/ConnectionCommands.h"
#include "app/connect/PasswordKeeper.h"
#include "app/lists/ListCommands.h"
#include "app/lists/StartUp.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace varnok {

class TWrapCheckBox;

class TForm2 : public QDialog, private TConnectionFields {
    Q_OBJECT

  public:
    TForm2(TUserDialogs& dialogs, const TNetworkWait& networkWait, QWidget* parent = nullptr);
    ~TForm2() override;

    // The creation handler: folders and lists below programDir (Windows-1251).
    void FormCreate(
        const std::string& programDir, TStartUp::TClock clock = [] { return std::time(nullptr); });
    // A working folder could not be made at start-up.
    bool TerminateRequested() const { return terminateRequested_; }

    void SetMailboxWindow(TMailboxWindow* mailbox);
    // The store "Запомнить пароль" keeps passwords in. Without one (as
    // before the call) the check box is off and disabled. The Password box
    // gets the password kept for the account the dialog shows now.
    void SetPasswordStore(std::unique_ptr<TPasswordStore> store);
    TConnectionCommands& Commands() { return *commands_; }
    TIdPOP3& IdPOP31() { return commands_->IdPOP31(); }
    TUserDialogs& Dialogs() { return dialogs_; }

    // The boxes' entries, texts (Windows-1251) and picked entries to and from
    // the controls.
    TComboBoxContent HostBox() const;
    TComboBoxContent UserBox() const;
    void SetHostBox(const TComboBoxContent& content);
    void SetUserBox(const TComboBoxContent& content);

    // The popup menus of the two boxes.
    void Append_HostClick();
    void Delete_HostClick();
    void Edit_HostClick();
    void Append_UserClick();
    void Delete_UserClick();
    void Edit_UserClick();

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QComboBox* ComboHost;
    QLineEdit* edPort;
    QComboBox* ComboUser;
    QLineEdit* edPass;
    TWrapCheckBox* cbRememberPassword;
    QPushButton* Button1;
    QMenu* menHost;
    QAction* Append_Host;
    QAction* Delete_Host;
    QAction* Edit_Host;
    QMenu* menUser;
    QAction* Append_User;
    QAction* Delete_User;
    QAction* Edit_User;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::string HostText() const override;
    std::string PortText() const override;
    std::string UserText() const override;
    std::string PasswordText() const override;

    // Runs a list command on the box's content and shows the outcome.
    void RunListCommand(QComboBox* box, int& itemIndex, void (TListCommands::*command)(TComboBoxContent&));

    // The connect button: the command, then the password it logged in with
    // kept when the check box asks for it. Until the mailbox window opens or
    // the command ends, the dialog shows it is busy and the button is off.
    void ConnectClicked();
    void ShowBusy(bool busy);
    // The account the Host, Port and User texts name now.
    std::optional<TPasswordAccount> ShownAccount() const;
    // The Password box and the check box through a step of the keeper.
    void RunPasswordStep(const std::function<void(TPasswordKeeper&, TPasswordFields&)>& step);
    // The Host, Port or User text may name another account now.
    void AccountChanged();
    void RememberPasswordClicked();
    // The connect command logged in with the values it read (kept once per press).
    void RememberLogin(TConnectOutcome outcome);

    // The mailbox window as the commands see it: the login was successful
    // when it opens, so the password is kept before the window shows (it may
    // end the program with a fetch).
    class TMailboxBeforeOpening : public TMailboxWindow {
      public:
        explicit TMailboxBeforeOpening(TForm2& form) : form_(form) {}
        void AddMemoLine(const std::string& line) override { Window->AddMemoLine(line); }
        void AddStatusLine(const std::string& line) override { Window->AddStatusLine(line); }
        void SetHeading(const std::string& caption) override { Window->SetHeading(caption); }
        void SetStatusText(const std::string& text) override { Window->SetStatusText(text); }
        TMessageRowSink& MessageRows() override { return Window->MessageRows(); }
        void BeginListing() override;
        void ListingFailed() override { Window->ListingFailed(); }
        void OpenMailbox() override;
        TMailboxWindow* Window = nullptr;

      private:
        TForm2& form_;
    };

    TUserDialogs& dialogs_;
    std::unique_ptr<TConnectionCommands> commands_;
    TListCommands listCommands_;
    // The entries picked from the boxes' drop-down lists; -1 for none. Typing
    // in a box's field drops its pick.
    int hostItemIndex_ = -1;
    int userItemIndex_ = -1;
    bool terminateRequested_ = false;

    TMailboxBeforeOpening mailbox_{*this};
    std::unique_ptr<TPasswordStore> passwordStore_;
    std::unique_ptr<TPasswordKeeper> passwordKeeper_;
    // The texts the connect command read last: the values it logs in with.
    mutable std::string readHost_;
    mutable std::string readPort_;
    mutable std::string readUser_;
    mutable std::string readPassword_;
    // This press of the connect button has kept its password already.
    bool loginRemembered_ = false;
};

// The application-wide reference to the connection dialog.
extern TForm2* Form2;

} // namespace varnok
