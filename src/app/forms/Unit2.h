#pragma once
// The connection dialog Form2: server, port, user and password, and the
// connect button. The application's main window.

#include "app/ConnectionCommands.h"
#include "app/StartUp.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace varnok {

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

    void SetMailboxWindow(TMailboxWindow* mailbox) { commands_->SetMailboxWindow(mailbox); }
    TConnectionCommands& Commands() { return *commands_; }
    TIdPOP3& IdPOP31() { return commands_->IdPOP31(); }
    TUserDialogs& Dialogs() { return dialogs_; }

    // The boxes' entries and texts (Windows-1251) to and from the controls.
    TComboBoxContent HostBox() const;
    TComboBoxContent UserBox() const;
    void SetHostBox(const TComboBoxContent& content);
    void SetUserBox(const TComboBoxContent& content);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QComboBox* ComboHost;
    QLineEdit* edPort;
    QComboBox* ComboUser;
    QLineEdit* edPass;
    QPushButton* Button1;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::string HostText() const override;
    std::string PortText() const override;
    std::string UserText() const override;
    std::string PasswordText() const override;

    TUserDialogs& dialogs_;
    std::unique_ptr<TConnectionCommands> commands_;
    bool terminateRequested_ = false;
};

// The application-wide reference to the connection dialog.
extern TForm2* Form2;

} // namespace varnok
