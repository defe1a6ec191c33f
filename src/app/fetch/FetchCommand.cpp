// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/fetch/FetchCommand.h"

#include "app/common/ErrorText.h"
#include "app/common/SharedValues.h"
#include "app/fetch/DiskRoom.h"
#include "app/fetch/MessageStore.h"
#include "app/fetch/OriginalCopy.h"
#include "app/listing/HeaderValue.h"
#include "app/listing/MessageRowSink.h"
#include "decode/DecodingModule.h"
#include "message/Message.h"
#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "platform/StrUtils.h"
#include "platform/WorkFolder.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace varnok {

namespace {

std::string Cp(const char* utf8) {
    return Utf8ToCp1251(utf8);
}

// The program's texts are Windows-1251, so that is the charset generated
// header words are labelled with.
void HeaderCharsetIsWindows1251(TIdMessage*, TTransfer&, char&, std::string& charSet) {
    charSet = "windows-1251";
}

// The connection's receive callback while the messages come: the progress
// first, then whatever was installed before (the windows' idle hook), so that
// a new text is painted in the same turn of the event loop.
class TReceiveHook {
  public:
    TReceiveHook(TIdTCPClient& connection, std::function<void(size_t)> received)
        : connection_(connection), previous_(connection.OnReceived) {
        connection_.OnReceived = [this, received = std::move(received)](size_t bytes) {
            received(bytes);
            if (previous_)
                previous_(bytes);
        };
    }
    ~TReceiveHook() { connection_.OnReceived = std::move(previous_); }
    TReceiveHook(const TReceiveHook&) = delete;
    TReceiveHook& operator=(const TReceiveHook&) = delete;

  private:
    TIdTCPClient& connection_;
    std::function<void(size_t)> previous_;
};

// The progress in the window's status bar and to the report; when this
// ends, however the fetch ends, the bar gets back what it showed before, or
// the text `after` gives then (the count of new messages, one less for each
// message stored).
class TProgressShown {
  public:
    TProgressShown(TFetchProgressView* view, TFetchReport& report, int total,
                   std::function<TFetchStatus::TClock::time_point()> now, std::function<std::string()> after)
        : view_(view), before_(view != nullptr ? view->ShownProgress() : std::string()),
          after_(std::move(after)), status_(
                                        total,
                                        [view, &report](const TMessageProgress& progress) {
                                            if (view != nullptr)
                                                view->ShowProgress(FetchProgressText(progress));
                                            report.Progress(progress);
                                        },
                                        std::move(now)) {}
    ~TProgressShown() {
        if (view_ != nullptr)
            view_->ShowProgress(after_ ? after_() : before_);
    }
    TProgressShown(const TProgressShown&) = delete;
    TProgressShown& operator=(const TProgressShown&) = delete;

    TFetchStatus& Status() { return status_; }

  private:
    TFetchProgressView* view_;
    const std::string before_;
    const std::function<std::string()> after_;
    TFetchStatus status_;
};

} // namespace

// The pipelining window: the rows whose RETR went out ahead, in row order,
// and the last row looked at for sending ahead.
struct TFetchCommand::TRetrAhead {
    std::deque<int> Rows;
    int LastLookedAt = -1;

    // Whether the row's RETR went out ahead; it leaves the window.
    bool Take(int row) {
        if (Rows.empty() || Rows.front() != row)
            return false;
        Rows.pop_front();
        return true;
    }
};

struct TFetchCommand::TRowOutcome {
    bool Ticked = false;      // when the command reached the row
    bool StoredWhole = false; // retrieved and every file of it written
    std::string Shortfall;    // why a ticked row was not stored whole
};

TFetchCommand::TFetchCommand(TIdPOP3& pop3, TUserDialogs& dialogs, TFetchWindow& window, int messageCount,
                             TFetchReport* report)
    : TFetchCommand(pop3, dialogs, window, &window, window, messageCount, report) {}

TFetchCommand::TFetchCommand(TIdPOP3& pop3, TUserDialogs& dialogs, TFetchSelection& selection,
                             TFetchProgressView* view, TSessionEnd& sessionEnd, int messageCount,
                             TFetchReport* report)
    : pop3_(pop3), dialogs_(dialogs), selection_(selection), view_(view), sessionEnd_(sessionEnd),
      messageCount_(messageCount), report_(report != nullptr ? *report : noReport_) {}

bool TFetchCommand::btnCheckedClick() {
    currentNumber_ = 0;
    // What a run killed half way left in the mail folder: work folders of
    // processes that are gone.
    (void)RemoveAbandonedWorkFolders(Cp1251ToUtf8(MailDir));
    try {
        std::vector<TRowOutcome> outcomes(static_cast<size_t>(std::max(0, messageCount_)));
        FetchRows(outcomes);
        DeleteRows(outcomes);
    } catch (const TCommandEnded& ended) {
        report_.Failed(currentNumber_, ended.Text);
        return false;
    } catch (const std::exception& e) {
        ShowFailure(ErrorBoxText(e));
        return false;
    }
    if (view_ != nullptr)
        view_->ShowDone(Cp("ГОТОВО"));
    sessionEnd_.EndSession();
    return true;
}

void TFetchCommand::ShowFailure(const std::string& text) {
    dialogs_.ShowError(text);
    report_.Failed(currentNumber_, text);
}

void TFetchCommand::FetchRows(std::vector<TRowOutcome>& outcomes) {
    const int rows = std::min(selection_.RowCount(), static_cast<int>(outcomes.size()));
    int ticked = 0;
    for (int row = 0; row < rows; ++row)
        ticked += selection_.ToStore(row) ? 1 : 0;
    try {
        // With the record, the bar counts the new messages again at the end:
        // those stored now are new no more.
        std::function<std::string()> after;
        if (Seen != nullptr)
            after = [this] { return NewMessagesText(Seen->NewCount(messageCount_), messageCount_); };
        TProgressShown progress(view_, report_, ticked, Now, std::move(after));
        TReceiveHook hook(pop3_, [&status = progress.Status()](size_t bytes) { status.Received(bytes); });
        FetchTickedRows(outcomes, rows, progress.Status());
    } catch (...) {
        // The session stays open for the next command, in step.
        pop3_.DropPendingReplies();
        throw;
    }
}

void TFetchCommand::SendRetrAhead(int row, int rows, TRetrAhead& ahead) {
    // Refilled once half the window has been answered, so that one write
    // carries several commands.
    if (!pop3_.Pipelining() || ahead.Rows.size() > FetchWindow / 2)
        return;
    for (int next = std::max(ahead.LastLookedAt, row) + 1;
         next < rows && ahead.Rows.size() < FetchWindow && pop3_.CanSendAhead(); ++next) {
        ahead.LastLookedAt = next;
        if (selection_.ToStore(next) && !OverMaximum(next)) {
            pop3_.SendRetrAhead(next + 1);
            ahead.Rows.push_back(next);
        }
    }
}

void TFetchCommand::AskForRow(int row, int rows, bool sentAhead, TRetrAhead& ahead) {
    if (!sentAhead) {
        // Ticked after the rows behind it were asked for: their replies,
        // due first, are dropped when this RETR is read, and the rows are
        // asked for again.
        ahead.Rows.clear();
        ahead.LastLookedAt = row;
        pop3_.SendRetrAhead(row + 1);
    }
    SendRetrAhead(row, rows, ahead);
}

void TFetchCommand::FetchTickedRows(std::vector<TRowOutcome>& outcomes, int rows, TFetchStatus& status) {
    // One message object serves every message.
    TIdMessage message;
    message.SetOnInitializeISO(HeaderCharsetIsWindows1251);
    TRetrAhead ahead;
    TDiskRoom diskRoom(FreeBytes);
    for (int row = 0; row < rows; ++row) {
        // Ticks count as the command reaches the row: RETR sent ahead for a
        // row whose tick has gone is answered and dropped.
        const bool sentAhead = ahead.Take(row);
        if (!selection_.ToStore(row)) {
            if (sentAhead)
                pop3_.DropReply();
            continue;
        }
        TRowOutcome& outcome = outcomes[static_cast<size_t>(row)];
        outcome.Ticked = true;
        currentNumber_ = row + 1;
        if (OverMaximum(row)) {
            SkipRow(row, sentAhead, outcome);
            continue;
        }
        report_.Retrieving(currentNumber_);
        status.StartMessage(selection_.ListedSize(row));
        // Told before it is asked for, not once the disk is full. The copy
        // as received takes as much room again.
        const int64_t size = selection_.ListedSize(row);
        const int64_t room = size > 0 && selection_.KeepOriginal() ? 2 * size : size;
        if (const std::string noRoom = diskRoom.NoRoomFor(currentNumber_, room); !noRoom.empty())
            throw Exception(noRoom);
        AskForRow(row, rows, sentAhead, ahead);
        message.Clear();
        // Copied while it comes, and only then: without the tick no file is made.
        std::optional<TOriginalCopy> original;
        if (selection_.KeepOriginal())
            original.emplace(pop3_);
        if (!pop3_.RetrieveMsg(currentNumber_, message, selection_.ListedSize(row))) {
            outcome.Shortfall = Cp("сервер не выдал письмо");
            report_.Refused(currentNumber_);
            continue;
        }
        StoreMessage(row, message, original ? &*original : nullptr, outcome);
    }
}

bool TFetchCommand::OverMaximum(int row) const {
    const int64_t size = selection_.ListedSize(row);
    return size > 0 && size > pop3_.MaxMessageSize;
}

void TFetchCommand::SkipRow(int row, bool sentAhead, TRowOutcome& outcome) {
    // Never sent ahead; should a reply be due all the same, it is read off.
    if (sentAhead)
        pop3_.DropReply();
    const int64_t size = selection_.ListedSize(row);
    outcome.Shortfall = Cp("письмо больше наибольшего размера письма");
    report_.Skipped(currentNumber_, size);
    if (view_ != nullptr)
        view_->ShowSkipped(row, Cp("Письмо ") + IntToStr(currentNumber_) + Cp(" пропущено: его размер ") +
                                    IntToStr(size) + Cp(" байт больше наибольшего (") +
                                    IntToStr(pop3_.MaxMessageSize) + Cp("), оно осталось на сервере"));
}

void TFetchCommand::StoreMessage(int row, TIdMessage& message, TOriginalCopy* original,
                                 TRowOutcome& outcome) {
    const TTextTarget texts = selection_.TextsInUtf8() ? TTextTarget::Utf8 : TTextTarget::Cp1251;
    TMessageStore store(message, currentNumber_, dialogs_, texts);
    const std::string charset = GetCharset(message.ContentType());
    BodyTransferEncoding = HeaderValue(message.Headers(), "Content-Transfer-Encoding");

    store.MakeFolder(MessageFolderBaseName(message, texts));
    if (original != nullptr)
        store.SaveOriginal(*original);
    if (selection_.KeepHeaders())
        store.SaveHeaders();
    if (message.MessageParts().Count() == 0)
        store.SaveBody(charset, BodyTransferEncoding);
    else
        store.SaveParts();

    // A message with a file missing leaves no folder: it stays on the
    // server and is fetched again, never taken for stored.
    outcome.StoredWhole = store.Finish();
    outcome.Shortfall = store.Shortfall();
    if (!outcome.StoredWhole) {
        report_.NotStored(currentNumber_, outcome.Shortfall);
        if (view_ != nullptr)
            view_->ShowNotStored(row, Cp("Письмо ") + IntToStr(currentNumber_) + Cp(" не сохранено: ") +
                                          outcome.Shortfall);
        return;
    }
    if (view_ != nullptr)
        view_->ShowStored(row);
    // Recorded before it is reported, so that what was reported stored is
    // never fetched again.
    if (Seen != nullptr) {
        try {
            Seen->RecordStored(currentNumber_, WallClock(), store.PathOnDisk(store.Folder()));
        } catch (...) {
            report_.Stored(currentNumber_, store.FolderOnDisk(), store.FilesOnDisk());
            throw;
        }
    }
    report_.Stored(currentNumber_, store.FolderOnDisk(), store.FilesOnDisk());
}

void TFetchCommand::DeleteRows(const std::vector<TRowOutcome>& outcomes) {
    // Each highlighted row in order: kept (with the reason) or deleted.
    struct TPlanned {
        int Number;
        bool Delete;
        std::string Reason;
    };
    std::vector<TPlanned> plan;
    std::string keptNumbers;
    const int rows = std::min(selection_.RowCount(), static_cast<int>(outcomes.size()));
    for (int row = 0; row < rows; ++row) {
        if (!selection_.ToDelete(row))
            continue;
        const int number = row + 1;
        const TRowOutcome& outcome = outcomes[static_cast<size_t>(row)];
        // The only copy of a message asked for and not stored stays on the server.
        if ((outcome.Ticked || selection_.ToStore(row)) && !outcome.StoredWhole) {
            keptNumbers += (keptNumbers.empty() ? "" : ", ") + IntToStr(number);
            plan.push_back({number, false, outcome.Ticked ? outcome.Shortfall : Cp("письмо не получено")});
        } else {
            plan.push_back({number, true, {}});
        }
    }
    // A message the server deletes exists only in its folder from then on:
    // nothing is marked before what was stored is on the disk. When that
    // cannot be made sure of, no deletion of this session is committed.
    std::string notOnDisk;
    if (std::any_of(plan.begin(), plan.end(), [](const TPlanned& p) { return p.Delete; })) {
        notOnDisk = FlushStoredFiles();
        // The record of what was stored, too, before the QUIT that commits
        // the deletions.
        if (notOnDisk.empty() && Seen != nullptr)
            Seen->Record().Flush();
    }
    for (const TPlanned& row : plan) {
        currentNumber_ = row.Number;
        if (!row.Delete) {
            report_.Kept(row.Number, row.Reason);
        } else if (!notOnDisk.empty()) {
            report_.Kept(row.Number, Cp("не удалось записать файлы на диск: ") + notOnDisk);
        } else {
            pop3_.DeleteMsg(row.Number);
            report_.Deleted(row.Number);
        }
    }
    if (!keptNumbers.empty())
        dialogs_.ShowMessage(Cp("Не удалены с сервера письма, которые не удалось сохранить целиком: ") +
                             keptNumbers);
    if (!notOnDisk.empty()) {
        pop3_.SendCommand("RSET", TIdPOP3::ReplyOk);
        dialogs_.ShowMessage(Cp("Письма не удалены с сервера: не удалось записать файлы на диск") + "\n" +
                             notOnDisk);
    }
}

} // namespace varnok
