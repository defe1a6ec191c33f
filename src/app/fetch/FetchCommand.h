// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The mailbox window's fetch command ("Получить выбранные письма"): every
// ticked message is retrieved and stored in a folder of its own below the
// mail folder, the highlighted ones are then marked for deletion, and the
// connection dialog is closed, which asks whether to end the session.

#include "app/common/SharedValues.h"
#include "app/common/UserDialogs.h"
#include "app/fetch/DiskRoom.h"
#include "app/fetch/FetchStatus.h"
#include "app/fetch/OriginalCopy.h"
#include "app/listing/MessageRowSink.h"
#include "app/seen/SeenMessages.h"
#include "platform/Cp1251.h"
#include "platform/DiskSpace.h"
#include "platform/FileUtils.h"
#include "pop3/Pop3Client.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace varnok {

// Which messages the fetch takes and deletes, and what it keeps of each. Read
// at the moment the command reaches a row, so changes the user makes while
// it runs count for the rows still ahead. Rows count from 0; row k is
// message k + 1.
class TFetchSelection {
  public:
    virtual ~TFetchSelection() = default;
    [[nodiscard]] virtual int RowCount() const = 0;
    // Store the row's message.
    [[nodiscard]] virtual bool ToStore(int row) const = 0;
    // Delete the row's message.
    [[nodiscard]] virtual bool ToDelete(int row) const = 0;
    // The size in bytes the listing found for the row's message; -1 when it
    // is not known.
    [[nodiscard]] virtual int64_t ListedSize(int /*row*/) const { return -1; }
    // Headers.txt beside the texts.
    [[nodiscard]] virtual bool KeepHeaders() const = 0;
    // message.eml, the message as received.
    [[nodiscard]] virtual bool KeepOriginal() const { return false; }
    // Body.txt, Text<n>.txt and the names of folders and attachments in
    // UTF-8 (every character kept) instead of Windows-1251.
    [[nodiscard]] virtual bool TextsInUtf8() const { return false; }
};

// Where the fetch shows how far it is: the rows it stored, the progress
// while messages come (what was shown before comes back after), the end.
class TFetchProgressView {
  public:
    virtual ~TFetchProgressView() = default;
    virtual void ShowStored(int row) = 0;
    [[nodiscard]] virtual std::string ShownProgress() const { return {}; }
    virtual void ShowProgress(const std::string& /*text*/) {}
    virtual void ShowDone(const std::string& caption) = 0;
    // The row's message was not asked for: `line` says why.
    virtual void ShowSkipped(int /*row*/, const std::string& /*line*/) {}
    // The row's message came but could not be stored whole: `line` says why.
    virtual void ShowNotStored(int /*row*/, const std::string& /*line*/) {}
};

// What ends the session once the fetch has done its work.
class TSessionEnd {
  public:
    virtual ~TSessionEnd() = default;
    virtual void EndSession() = 0;
};

// The mailbox window as the fetch command sees it: the ticked rows are
// stored, the highlighted ones deleted, a stored row gets the stored icon,
// the status bar shows the progress, the caption the end, and closing the
// connection dialog (its close query) decides about the session.
class TFetchWindow : public TFetchSelection, public TFetchProgressView, public TSessionEnd {
  public:
    virtual int MessageRowCount() const = 0;
    virtual bool RowTicked(int row) const = 0;
    virtual bool RowHighlighted(int row) const = 0;
    virtual void SetMessageImage(int row, int imageIndex) = 0;
    // "Сохранять заголовки сообщений".
    virtual bool SaveHeadersTicked() const = 0;
    // "Сохранять исходное письмо".
    virtual bool SaveOriginalTicked() const { return false; }
    // "Сохранять тексты в UTF-8".
    virtual bool SaveUtf8Ticked() const { return false; }
    virtual void SetFetchCaption(const std::string& caption) = 0;
    // The status bar (StatusBar1).
    virtual std::string StatusText() const { return {}; }
    virtual void SetStatusText(const std::string& /*text*/) {}
    virtual int64_t MessageSize(int /*row*/) const { return -1; }
    virtual void CloseConnectionDialog() = 0;
    // A line in the status memo (Memo2).
    virtual void AddFetchLine(const std::string& /*line*/) {}

    int RowCount() const final { return MessageRowCount(); }
    bool ToStore(int row) const final { return RowTicked(row); }
    bool ToDelete(int row) const final { return RowHighlighted(row); }
    int64_t ListedSize(int row) const final { return MessageSize(row); }
    bool KeepHeaders() const final { return SaveHeadersTicked(); }
    bool KeepOriginal() const final { return SaveOriginalTicked(); }
    bool TextsInUtf8() const final { return SaveUtf8Ticked(); }
    void ShowStored(int row) final { SetMessageImage(row, ImageFetched); }
    std::string ShownProgress() const final { return StatusText(); }
    void ShowProgress(const std::string& text) final { SetStatusText(text); }
    void ShowDone(const std::string& caption) final { SetFetchCaption(caption); }
    void ShowSkipped(int /*row*/, const std::string& line) final { AddFetchLine(line); }
    void ShowNotStored(int /*row*/, const std::string& line) final { AddFetchLine(line); }
    void EndSession() final { CloseConnectionDialog(); }
};

// What became of each message, for front ends that report it line by line.
// Texts are Windows-1251; folder and file names as the file system spells
// them (UTF-8).
class TFetchReport {
  public:
    virtual ~TFetchReport() = default;
    virtual void Retrieving(int /*number*/) {}
    // Where the fetch is, at most ten times a second.
    virtual void Progress(const TMessageProgress& /*progress*/) {}
    // Stored whole: every file of it is in its folder.
    virtual void Stored(int /*number*/, const std::string& /*folder*/,
                        const std::vector<std::string>& /*files*/) {}
    // Retrieved, but a file of it could not be written (`reason`): no folder
    // of it is left, and it stays on the server and out of the record.
    virtual void NotStored(int /*number*/, const std::string& /*reason*/) {}
    virtual void Refused(int /*number*/) {}
    // Not asked for: the size the listing gave is over the client's
    // MaxMessageSize. It stays on the server and out of the record.
    virtual void Skipped(int /*number*/, int64_t /*size*/) {}
    // The command ended at this message with that text.
    virtual void Failed(int /*number*/, const std::string& /*text*/) {}
    virtual void Deleted(int /*number*/) {}
    // Highlighted, but kept: it was ticked and not stored whole.
    virtual void Kept(int /*number*/, const std::string& /*reason*/) {}
};

class TFetchCommand {
  public:
    // Uses the open session of `pop3`; the mail folder is MailDir (a shared
    // value), and the rows are at most `messageCount`, the number of messages
    // at the last successful count.
    TFetchCommand(TIdPOP3& pop3, TUserDialogs& dialogs, TFetchWindow& window, int messageCount,
                  TFetchReport* report = nullptr);
    // The same for a front end without a window: nothing is shown when
    // `view` is null.
    TFetchCommand(TIdPOP3& pop3, TUserDialogs& dialogs, TFetchSelection& selection, TFetchProgressView* view,
                  TSessionEnd& sessionEnd, int messageCount, TFetchReport* report = nullptr);

    // The fetch button. A failure that ends the command is shown in the
    // standard error box; then nothing is deleted and the caption and the
    // connection dialog stay. Returns true when the command ran to its end.
    // When the session pipelines, RETR for the next ticked rows goes out
    // ahead of reading the current one, at most FetchWindow of them; a
    // failure reads and drops the replies still due (or closes the
    // connection), so the session is in step for the next command. While the
    // messages come, the window's status bar shows which one of how many and
    // how much of it has arrived (FetchProgressText); once it ends, however
    // it ends, the bar shows again what it showed before, or with Seen the
    // count of new messages left (NewMessagesText), less those stored now.
    bool btnCheckedClick();

    // RETR commands on their way ahead of the current row at most.
    static constexpr size_t FetchWindow = 16;

    // Makes sure everything stored is on the disk before anything is marked
    // for deletion: empty when it is, else the system's reason (Windows-1251).
    // Tests put their own in.
    std::function<std::string()> FlushStoredFiles = [] {
        return Utf8ToCp1251(FlushFileSystem(MailDiskFolder()));
    };
    // The room on the mail folder's and the temporary folder's disks,
    // looked at before the first message the listing gave a size for, and
    // again as TDiskRoom says; tests put their own in.
    TFreeBytes FreeBytes = [](const std::string& folder) { return varnok::FreeBytes(folder); };
    // The account's record: every message stored whole enters it at once,
    // its folder with it, and it is flushed to the disk with the stored
    // files before any deletion; a record that cannot be written ends the
    // command there. Null: nothing is recorded.
    TSeenMessages* Seen = nullptr;
    // The time a message is recorded as first stored; tests put their own in.
    std::function<std::time_t()> WallClock = [] { return std::time(nullptr); };
    // The clock the progress is shown by; tests put their own in.
    std::function<std::chrono::steady_clock::time_point()> Now = [] {
        return std::chrono::steady_clock::now();
    };

  private:
    struct TRowOutcome;
    struct TRetrAhead;
    void FetchRows(std::vector<TRowOutcome>& outcomes);
    void FetchTickedRows(std::vector<TRowOutcome>& outcomes, int rows, TFetchStatus& status);
    // RETR for the row, unless it went out ahead, and for the ticked rows
    // after it while the window has room.
    void AskForRow(int row, int rows, bool sentAhead, TRetrAhead& ahead);
    // Sends RETR ahead for ticked rows after `row` while the window has room.
    void SendRetrAhead(int row, int rows, TRetrAhead& ahead);
    // The listing gave the row's message a size over the client's
    // MaxMessageSize: it is skipped, never asked for.
    [[nodiscard]] bool OverMaximum(int row) const;
    void SkipRow(int row, bool sentAhead, TRowOutcome& outcome);
    // Stores the retrieved message of the row in its folder.
    void StoreMessage(int row, TIdMessage& message, TOriginalCopy* original, TRowOutcome& outcome);
    void DeleteRows(const std::vector<TRowOutcome>& outcomes);
    void ShowFailure(const std::string& text);

    TIdPOP3& pop3_;
    TUserDialogs& dialogs_;
    TFetchSelection& selection_;
    TFetchProgressView* const view_;
    TSessionEnd& sessionEnd_;
    const int messageCount_;
    TFetchReport noReport_;
    TFetchReport& report_;
    int currentNumber_ = 0;
};

} // namespace varnok
