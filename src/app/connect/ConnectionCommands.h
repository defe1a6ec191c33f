// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The connection dialog's commands: connect and count, disconnect, the
// status lines, and the question before the dialog closes.

#include "app/common/UserDialogs.h"
#include "app/connect/ConnectionSecurity.h"
#include "app/connect/LoginSettings.h"
#include "app/connect/NetworkWait.h"
#include "app/listing/MailboxWindow.h"
#include "app/seen/SeenMessages.h"
#include "pop3/Pop3Client.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace varnok {

// The dialog's fields, read at the moment the command needs them.
class TConnectionFields {
  public:
    virtual ~TConnectionFields() = default;
    virtual std::string HostText() const = 0;
    virtual std::string PortText() const = 0;
    virtual std::string UserText() const = 0;
    virtual std::string PasswordText() const = 0;
};

// How the connect command ended. The user has been told already (boxes, the
// memo); a front end that goes on from here or reports an exit status reads
// this instead of what the windows were shown.
enum class TConnectOutcome {
    Refused,     // not run: another network command waits
    NotCounted,  // no count: a user name or password with a line break, a
                 // password kept out of the clear ("Вход отменён"), no session,
                 // or a failed STAT ("Число писем неизвестно")
    Empty,       // counted none: "Нет почты", the session closed
    Counted,     // messages there and the session open (ConnectAndCount)
    Listed,      // every message listed, the mailbox window shown
    ListStopped, // a row the listing could not fill ended it with its
                 // message; the window shown with the rows so far
    Failed,      // a failure ended the command in the standard error box
    Closed,      // the dialog closed while the command waited; it ended
                 // without showing anything more
};

struct TConnectResult {
    TConnectOutcome Outcome = TConnectOutcome::Refused;
    // The messages at this command's count; 0 when it did not count.
    int Count = 0;
};

class TConnectionCommands {
  public:
    TConnectionCommands(TUserDialogs& dialogs, TConnectionFields& fields, const TNetworkWait& networkWait);

    // The mailbox window exists only after the dialog; it must be set before
    // any command runs.
    void SetMailboxWindow(TMailboxWindow* mailbox) { mailbox_ = mailbox; }

    // The application's one POP3 client: USER and PASS login, status events
    // to IdPOP31Status, over-long lines raise, reads and writes given up
    // after the connection's default time limits.
    TIdPOP3& IdPOP31() { return *pop3_; }

    // Protects the connections from now on as the front end wants (the Host
    // text and port then choose TLS, the memo says what was chosen, refused
    // certificates are explained). Without settings the connection is the
    // clear one of RFC 1939 alone, without CAPA.
    void SetTlsSettings(std::optional<TTlsSettings> settings) { tls_ = std::move(settings); }

    // How the connections log in from now on (TLoginSettings); before any
    // call: with a password, never in the clear to another machine.
    void SetLoginSettings(TLoginSettings settings) { login_ = std::move(settings); }

    // Remembers what was fetched in the folder `iniDir` (Windows-1251; its
    // Seen folder holds a record per server and user): each count is then
    // followed by UIDL and the account's record is opened, locked for the
    // session. Empty (as before any call): no ids, every message new.
    void SetSeenFolder(std::string iniDir) { seenFolder_ = std::move(iniDir); }
    // How long a connect waits for a record another process uses.
    int SeenLockWaitMs = TSeenRecord::DefaultLockWaitMs;
    // What the record says of the session's messages; null without a seen
    // folder, or before the first count of a session.
    [[nodiscard]] TSeenMessages* Seen() { return seen_.get(); }

    // The connect button: closes an open session, logs in with the typed
    // values, counts the messages, lists them in the mailbox window and
    // shows it; returns when the window has closed again. Refused (nothing
    // happens) while another network command waits.
    TConnectResult Button1Click();
    // The first half of the connect button, for front ends that go on
    // without the listing: closes an open session, logs in, counts. Counted
    // when the mailbox holds messages and the session is open; NotCounted or
    // Empty when the user has been told why ("Нет почты", "Число писем
    // неизвестно", ...). Failures it does not handle itself pass to the
    // caller. With a seen folder, `beforeIds` runs after the count and
    // before the ids are read (the listing sends its first commands ahead
    // there).
    TConnectResult ConnectAndCount(const std::function<void(int count)>& beforeIds = {});
    // The number of messages at the last successful count, kept when a later
    // count fails; the listing and the fetch go that far at most.
    [[nodiscard]] int MessageCount() const { return messageCount_; }
    // One line in the mailbox window's memo per status change ("Открываю
    // соединение", "Соединение установлено", ...).
    void IdPOP31Status(TIdStatus status);
    // Closes the session if one is open; "Отключился" in the status bar.
    void btnDisconnectClick();
    // Whether the dialog may close: asks first while a session is open or a
    // network command waits. OK while a command waits ends that command: the
    // connection is closed at once (no QUIT in the middle of an exchange),
    // and the command ends without showing anything more.
    bool FormCloseQuery();

  private:
    // The dialogs as the commands use them: once the dialog is closing under
    // a waiting command, that command's failure is nobody's news.
    class TClosingDialogs : public TUserDialogs {
      public:
        TClosingDialogs(TUserDialogs& dialogs, const bool& closing) : dialogs_(dialogs), closing_(closing) {}
        void ShowMessage(const std::string& text) override;
        bool Confirm(const std::string& text) override;
        void ShowError(const std::string& text) override;
        std::string InputBox(const std::string& caption, const std::string& prompt,
                             const std::string& defaultText) override;

      private:
        TUserDialogs& dialogs_;
        const bool& closing_;
    };

    void Connect(TConnectResult& result);
    // Whether the password may go out readable to the session's host
    // (asked, remembered or refused as the login settings say).
    bool AllowCleartextPassword(bool loopbackPeer);
    // Takes the account's record (its lock) before the connection; false
    // when it cannot be used (the error box has said why).
    bool OpenSeenRecord(std::unique_ptr<TSeenRecord>& record);
    // Reads it; false when that fails (the error box has said why and the
    // session is closed).
    bool LoadSeenRecord(TSeenRecord& record);
    // UIDL after the count, the record kept to the ids on the server, and
    // the status bar's count of new messages.
    void ReadSeenMessages(std::unique_ptr<TSeenRecord> record, int count, bool idsAhead);
    [[nodiscard]] bool UidlOffered() const;
    // Runs the command; a failure that ends it is shown in the standard error
    // box and makes this false.
    template <class F> bool RunCommand(F command);

    bool closing_ = false;
    TClosingDialogs dialogs_;
    TConnectionFields& fields_;
    const TNetworkWait& networkWait_;
    TMailboxWindow* mailbox_ = nullptr;
    std::unique_ptr<TIdPOP3> pop3_;
    std::optional<TTlsSettings> tls_;
    TLoginSettings login_;
    int messageCount_ = 0;
    std::string seenFolder_;
    std::unique_ptr<TSeenMessages> seen_;
};

} // namespace varnok
