// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/connect/ConnectionCommands.h"

#include "app/common/ErrorText.h"
#include "app/listing/MessageList.h"
#include "oauth/OAuthErrors.h"
#include "platform/Cp1251.h"
#include "platform/FileUtils.h"
#include "platform/IdleHook.h"
#include "platform/StrUtils.h"

#include <cerrno>
#include <exception>
#include <sys/stat.h>

namespace varnok {

TConnectionCommands::TConnectionCommands(TUserDialogs& dialogs, TConnectionFields& fields,
                                         const TNetworkWait& networkWait)
    : dialogs_(dialogs, closing_), fields_(fields), networkWait_(networkWait),
      pop3_(std::make_unique<TIdPOP3>()) {
    pop3_->APOP = false;
    // A server that stops answering must not hold the windows for ever.
    pop3_->ReadTimeout = TIdTCPClient::DefaultReadTimeout;
    pop3_->WriteTimeout = TIdTCPClient::DefaultWriteTimeout;
    pop3_->OnStatus = [this](TIdStatus status, const std::string&) { IdPOP31Status(status); };
    // A reply that streams in never makes a read wait, so the wait's slices
    // alone would leave the windows frozen until it ends.
    pop3_->OnReceived = [](size_t) {
        if (TIdAntiFreeze* antiFreeze = TIdAntiFreeze::ForThisThread())
            antiFreeze->DataArrived();
    };
}

void TConnectionCommands::TClosingDialogs::ShowMessage(const std::string& text) {
    if (!closing_)
        dialogs_.ShowMessage(text);
}

bool TConnectionCommands::TClosingDialogs::Confirm(const std::string& text) {
    return !closing_ && dialogs_.Confirm(text);
}

void TConnectionCommands::TClosingDialogs::ShowError(const std::string& text) {
    if (!closing_)
        dialogs_.ShowError(text);
}

std::string TConnectionCommands::TClosingDialogs::InputBox(const std::string& caption,
                                                           const std::string& prompt,
                                                           const std::string& defaultText) {
    return closing_ ? defaultText : dialogs_.InputBox(caption, prompt, defaultText);
}

template <class F> bool TConnectionCommands::RunCommand(F command) {
    try {
        command();
        return true;
    } catch (const std::exception& e) {
        dialogs_.ShowError(ErrorBoxText(e));
        return false;
    }
}

TConnectResult TConnectionCommands::Button1Click() {
    TConnectResult result;
    if (networkWait_.NetworkWaiting())
        return result;
    if (!RunCommand([this, &result] { Connect(result); }))
        result.Outcome = TConnectOutcome::Failed;
    // Whatever the command met after the close began, the close ended it.
    if (closing_)
        result.Outcome = TConnectOutcome::Closed;
    return result;
}

TConnectResult TConnectionCommands::ConnectAndCount(const std::function<void(int count)>& beforeIds) {
    TIdPOP3& pop3 = *pop3_;
    // QUIT first, so that deletions marked in the old session take effect.
    if (pop3.IsConnected())
        pop3.CloseSession();
    seen_.reset();

    pop3.Port = StrToInt(fields_.PortText());
    pop3.Host = fields_.HostText();
    if (tls_)
        ApplyServerChoice(pop3, pop3.Host, pop3.Port, *tls_);
    pop3.Username = fields_.UserText();
    pop3.Password = fields_.PasswordText();
    pop3.Auth = login_.Auth;
    pop3.OnCleartextPassword = [this](bool loopbackPeer) { return AllowCleartextPassword(loopbackPeer); };
    if (TIdPOP3::HasLineBreak(pop3.Username) || TIdPOP3::HasLineBreak(pop3.Password)) {
        dialogs_.ShowMessage(Utf8ToCp1251("Имя пользователя и пароль не могут содержать перевод строки"));
        return {TConnectOutcome::NotCounted, 0};
    }

    // Before the connection: a record another process holds stops here.
    std::unique_ptr<TSeenRecord> record;
    if (!seenFolder_.empty() && !OpenSeenRecord(record))
        return {TConnectOutcome::NotCounted, 0};

    if (!pop3.IsConnected()) {
        const auto open = [&] {
            if (tls_) {
                OpenSecureSession(pop3, *tls_, dialogs_);
                if (mailbox_ != nullptr) {
                    mailbox_->AddStatusLine(SecurityStatusLine(pop3));
                    mailbox_->AddStatusLine(LoginStatusLine(pop3));
                }
            } else {
                pop3.OpenSession();
            }
        };
        try {
            try {
                open();
            } catch (const EIdLoginRefused&) {
                if (pop3.Auth == TIdAuthKind::Password || !login_.RenewToken)
                    throw;
                // The session has closed; a new one with a new token.
                pop3.Password = login_.RenewToken();
                open();
            }
        } catch (const EOAuthError& e) {
            dialogs_.ShowMessage(ErrorBoxText(e));
        } catch (const ETlsCertificateError&) {
            // The certificate's own box has said why.
        } catch (const ETlsError& e) {
            dialogs_.ShowMessage(TlsFailureText(e));
        } catch (const EIdCleartextRefused&) {
            // The user said no, or the refusal has been explained: no login,
            // so there is no count to ask for either.
            if (mailbox_ != nullptr)
                mailbox_->AddMemoLine(Utf8ToCp1251("Вход отменён"));
            return {TConnectOutcome::NotCounted, 0};
        } catch (const EIdLoginRefused& e) {
            dialogs_.ShowMessage(LoginFailureText(e.ServerText));
        } catch (const EIdAuthNotOffered&) {
            const TSaslMechanism token =
                login_.Auth == TIdAuthKind::XOAuth2 ? TSaslMechanism::XOAuth2 : TSaslMechanism::OAuthBearer;
            dialogs_.ShowMessage(
                LoginFailureText("сервер не предлагает вход " + std::string(SaslMechanismName(token))));
        } catch (const std::exception&) {
            dialogs_.ShowMessage(LoginFailureText(""));
        }
    }

    // With pipelining the ids are asked for with the count, in one write.
    const bool idsAhead = record != nullptr && pop3.IsConnected() && pop3.Pipelining() && UidlOffered();
    if (idsAhead) {
        pop3.SendStatAhead();
        pop3.SendUidlAhead();
    }
    int count = 0;
    try {
        count = pop3.RetrieveMsgCount();
    } catch (const std::exception&) {
        if (mailbox_ != nullptr)
            mailbox_->AddMemoLine(Utf8ToCp1251("Число писем неизвестно"));
        return {TConnectOutcome::NotCounted, 0};
    }
    messageCount_ = count;
    if (mailbox_ != nullptr)
        mailbox_->SetHeading(Utf8ToCp1251("Подключился, в ящике ") + IntToStr(count) +
                             Utf8ToCp1251(" сообщений"));
    // With pipelining UIDL went out with STAT: the record is read while the
    // server makes the list.
    if (record != nullptr && !LoadSeenRecord(*record))
        return {TConnectOutcome::NotCounted, 0};

    if (count <= 0) {
        btnDisconnectClick();
        // An empty mailbox lists every id there is: none of the record's
        // is left on the server.
        if (record != nullptr)
            record->KeepOnly({});
        dialogs_.ShowMessage(Utf8ToCp1251("Нет почты"));
        return {TConnectOutcome::Empty, count};
    }
    if (record != nullptr) {
        if (beforeIds)
            beforeIds(count);
        ReadSeenMessages(std::move(record), count, idsAhead);
    }
    return {TConnectOutcome::Counted, count};
}

bool TConnectionCommands::AllowCleartextPassword(bool loopbackPeer) {
    if (login_.CleartextAllowed || (loopbackPeer && login_.TrustLoopback))
        return true;
    if (login_.CleartextFile.empty()) {
        dialogs_.ShowMessage(CleartextRefusalText());
        return false;
    }
    const TCleartextHosts hosts(login_.CleartextFile);
    const std::string& host = pop3_->Host;
    if (hosts.Allowed(host))
        return true;
    if (!dialogs_.Confirm(CleartextQuestion()))
        return false;
    try {
        hosts.Allow(host);
    } catch (const std::exception&) {
        // Allowed for this connection all the same; the user learns that
        // the answer will not be remembered.
        dialogs_.ShowMessage(Utf8ToCp1251("Не могу сохранить файл ") + Utf8ToCp1251(login_.CleartextFile));
    }
    return true;
}

bool TConnectionCommands::OpenSeenRecord(std::unique_ptr<TSeenRecord>& record) {
    const TIdPOP3& pop3 = *pop3_;
    const std::string path = SeenRecordPath(seenFolder_, pop3.Host, pop3.Port, pop3.Username);
    // The ids tell what mail the user has: the folders are the user's alone.
    for (const std::string& folder : {Cp1251ToUtf8(seenFolder_), Cp1251ToUtf8(seenFolder_ + "/Seen")}) {
        if (!DirectoryExists(folder) && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            dialogs_.ShowError(
                Utf8ToCp1251("Не могу создать папку " + folder + ": " + SystemErrorText(errno)));
            return false;
        }
    }
    try {
        // Read once the ids are on their way, while the server works.
        record = std::make_unique<TSeenRecord>(Cp1251ToUtf8(path), SeenLockWaitMs, false);
    } catch (const ESeenRecordError& e) {
        dialogs_.ShowError(e.what());
        return false;
    }
    return true;
}

bool TConnectionCommands::LoadSeenRecord(TSeenRecord& record) {
    try {
        record.Load();
    } catch (const ESeenRecordError& e) {
        dialogs_.ShowError(e.what());
        btnDisconnectClick();
        return false;
    }
    if (mailbox_ != nullptr)
        for (const std::string& refused : record.Refused())
            mailbox_->AddMemoLine(refused);
    return true;
}

bool TConnectionCommands::UidlOffered() const {
    // A server that lists its capabilities lists UIDL when it has it
    // (RFC 2449); one that lists none may have it all the same.
    const TPop3Capabilities& capabilities = pop3_->Capabilities();
    return capabilities.Lines().empty() || capabilities.Has("UIDL");
}

void TConnectionCommands::ReadSeenMessages(std::unique_ptr<TSeenRecord> record, int count, bool idsAhead) {
    std::optional<std::vector<std::string>> ids;
    if (idsAhead || UidlOffered())
        ids = pop3_->RetrieveUidls(count);
    if (!ids && mailbox_ != nullptr)
        mailbox_->AddMemoLine(
            Utf8ToCp1251("Сервер не сообщает идентификаторы писем: все письма считаются новыми"));
    seen_ = std::make_unique<TSeenMessages>(std::move(record), std::move(ids));
    seen_->ForgetIdsGone();
    if (mailbox_ != nullptr)
        mailbox_->SetStatusText(NewMessagesText(seen_->NewCount(count), count));
}

void TConnectionCommands::Connect(TConnectResult& result) {
    if (mailbox_ == nullptr) {
        result = ConnectAndCount();
        return;
    }
    TMessageRowSink& rows = mailbox_->MessageRows();
    TMessageList list(*pop3_, dialogs_, rows);
    // The headers are asked for while the ids come.
    result = ConnectAndCount([&list](int count) { list.SendFirstWindow(count); });
    if (result.Outcome != TConnectOutcome::Counted)
        return;
    // The list afresh, the window opening as the rows come. An error of the
    // header retrieval ends the command here, in the error box, with the
    // window closed again.
    rows.ClearMessageRows();
    list.SetSeen(seen_.get());
    mailbox_->BeginListing();
    bool whole = false;
    try {
        whole = list.FillMessageList(result.Count);
    } catch (...) {
        mailbox_->ListingFailed();
        throw;
    }
    if (closing_) {
        mailbox_->ListingFailed();
        result.Outcome = TConnectOutcome::Closed;
        return;
    }
    result.Outcome = whole ? TConnectOutcome::Listed : TConnectOutcome::ListStopped;
    mailbox_->OpenMailbox();
}

void TConnectionCommands::IdPOP31Status(TIdStatus status) {
    // The connection's steps as the memo names them, in the order they come.
    static const struct {
        TIdStatus Status;
        const char* Line;
    } lines[] = {
        {TIdStatus::hsResolving, "Ищу адрес сервера"},
        {TIdStatus::hsConnecting, "Открываю соединение"},
        {TIdStatus::hsConnected, "Соединение установлено"},
        {TIdStatus::hsDisconnecting, "Закрываю соединение"},
        {TIdStatus::hsDisconnected, "Соединение закрыто"},
    };
    if (mailbox_ == nullptr)
        return;
    for (const auto& line : lines)
        if (line.Status == status)
            mailbox_->AddMemoLine(Utf8ToCp1251(line.Line));
}

void TConnectionCommands::btnDisconnectClick() {
    if (networkWait_.NetworkWaiting())
        return;
    if (pop3_->IsConnected())
        pop3_->CloseSession();
    // The record is another process's to use once the session is over.
    if (!pop3_->IsConnected())
        seen_.reset();
    if (!pop3_->IsConnected() && mailbox_ != nullptr)
        mailbox_->SetStatusText(Utf8ToCp1251("Отключился"));
}

bool TConnectionCommands::FormCloseQuery() {
    const bool waiting = networkWait_.NetworkWaiting();
    if (!waiting && !pop3_->IsConnected())
        return true;
    if (!dialogs_.Confirm(Utf8ToCp1251("Закрыть сетевое соединение и форму?")))
        return false;
    if (waiting) {
        // The waiting call sees the closed connection as soon as it gets
        // control back, and its command unwinds quietly.
        closing_ = true;
        pop3_->CloseTcp();
        return true;
    }
    return RunCommand([this] { btnDisconnectClick(); });
}

} // namespace varnok
