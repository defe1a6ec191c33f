// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/FetchCommand.h"

#include "app/DiskRoom.h"
#include "app/ErrorText.h"
#include "app/HeaderValue.h"
#include "app/MessageRowSink.h"
#include "app/OriginalCopy.h"
#include "app/SharedValues.h"
#include "app/StoreNames.h"
#include "decode/BodyTextStream.h"
#include "decode/CharsetToWin.h"
#include "decode/DecodingModule.h"
#include "message/Message.h"
#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "platform/FileUtils.h"
#include "platform/LineSplitter.h"
#include "platform/StrUtils.h"
#include "platform/Streams.h"
#include "platform/StringList.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace varnok {

namespace {

// The command ends here; the user has been told why already.
struct TCommandEnded {
    std::string Text;
};

std::string Cp(const char* utf8) {
    return Utf8ToCp1251(utf8);
}

// The program's texts are Windows-1251, so that is the charset generated
// header words are labelled with.
void HeaderCharsetIsWindows1251(TIdMessage*, TTransfer&, char&, std::string& charSet) {
    charSet = "windows-1251";
}

// Stores one retrieved message in its folder below MailDir.
class TMessageStore {
  public:
    TMessageStore(TIdMessage& message, int number, TUserDialogs& dialogs)
        : message_(message), number_(number), dialogs_(dialogs) {}

    // The folder for the message, made and made current. Raises
    // TCommandEnded when every collision name is taken.
    void MakeFolder(const std::string& baseName) {
        std::string name = MakeDirName(baseName);
        bool refused = UnsafeFolderName(name);
        if (!refused) {
            TFolderChoice choice =
                PickFolderName(name, [](const std::string& n) { return DirectoryExists(FsPath(n)); });
            if (!choice.Accepted) {
                const std::string text = Cp("Много писем с одинаковым адресом: ") + choice.Name;
                dialogs_.ShowMessage(text);
                throw TCommandEnded{text};
            }
            name = std::move(choice.Name);
            refused = !CreateDir(FsPath(name));
        }
        if (refused) {
            dialogs_.ShowMessage(Cp("Не могу создать папку DirNam= ") + name);
            name = "Director_" + IntToStr(static_cast<int64_t>(number_) * 10);
            dialogs_.ShowMessage(Cp("Создаю рабочую папку: ") + name);
            (void)CreateDir(FsPath(name));
        }
        folder_ = name;
        if (!SetCurrentDir(FsPath(folder_)))
            throw EInOutError(Cp1251ToUtf8(MailDir + "/" + folder_) + ": " + SystemErrorText(errno));
    }

    // The message as received, first of the folder's files, so that it has
    // its own name there: an attachment of that name gets a collision name.
    // Only a fallback folder used before can hold one already.
    void SaveOriginal(TOriginalCopy& original) {
        std::string name = TOriginalCopy::FileName;
        if (FileExists(FsPath(folder_ + "/" + name)))
            name = PickCollisionName(name, MaxCollisionNumbers, [this](const std::string& n) {
                       return FileExists(FsPath(folder_ + "/" + n));
                   }).Name;
        if (!original.MoveTo(FsPath(folder_ + "/" + name))) {
            NotWritten(MailDir + "/" + folder_ + "/" + name);
            return;
        }
        files_.push_back(name);
    }

    // The text files take their names only when written whole
    // (TFileReplacement): a disk that fills up half way leaves no piece of
    // one that would pass for the message's text.
    void SaveHeaders() {
        TFileReplacement file(FsPath(folder_ + "/Headers.txt"));
        message_.WriteToStream(file.Stream(), true);
        file.Commit();
        files_.emplace_back("Headers.txt");
    }

    // A message without parts: its body decoded by its transfer encoding
    // and charset, one line per line.
    void SaveBody(const std::string& charset) {
        const std::string name = IsHtmlContentType(message_.ContentType()) ? "Body.htm" : "Body.txt";
        if (!message_.BodyFileName().empty()) {
            SaveLargeBody(charset, name);
        } else {
            TStringList lines;
            lines.SetText(DecodeBodyText(BodyTransferEncoding, charset, message_.Body().Text()));
            TFileReplacement file(FsPath(folder_ + "/" + name));
            file.Stream().Write(lines.Text());
            file.Commit();
        }
        files_.push_back(name);
    }

    // The same for a body that reception kept in a file, piece by piece. A
    // quoted-printable body is read once first for an escape that is no
    // number, which fails the message before the file is made.
    void SaveLargeBody(const std::string& charset, const std::string& name) {
        auto decodeFile = [this, &charset](const TBodyTextDecoder::TOutput& output) {
            TBodyTextDecoder decoder(BodyTransferEncoding, charset, output);
            ForEachFilePiece(message_.BodyFileName(), [&](std::string_view piece) {
                decoder.Write(piece);
                return true;
            });
            decoder.Finish();
        };
        if (TBodyTextDecoder(BodyTransferEncoding, charset, {}).MayFail())
            decodeFile([](std::string_view) {});

        TFileReplacement file(FsPath(folder_ + "/" + name));
        TLineSplitter lines([&](std::string_view piece, bool lineEnd) {
            file.Stream().Write(piece);
            if (lineEnd)
                file.Stream().Write("\r\n");
        });
        decodeFile([&](std::string_view text) { lines.Write(text); });
        lines.Finish();
        file.Commit();
    }

    void SaveParts() {
        TIdMessageParts& parts = message_.MessageParts();
        for (int i = 0; i < parts.Count(); ++i) {
            const int partNumber = i + 1;
            if (auto* attachment = dynamic_cast<TIdAttachment*>(&parts[i]))
                SaveAttachment(*attachment);
            else if (auto* text = dynamic_cast<TIdText*>(&parts[i]))
                SaveText(*text, partNumber);
        }
    }

    const std::string& Folder() const { return folder_; }
    const std::vector<std::string>& Files() const { return files_; }
    // Empty when everything of the message was written.
    const std::string& Shortfall() const { return shortfall_; }

  private:
    static std::string FsPath(const std::string& relative) { return Cp1251ToUtf8(MailDir + "/" + relative); }

    // The attachment's temporary file becomes the stored file (moved when it
    // can be, else copied); either way a file already there is never replaced.
    void SaveAttachment(TIdAttachment& attachment) {
        std::string name = AttachmentBaseName(attachment.FileName());
        const std::string fullPath = MailDir + "/" + folder_ + "/" + name;
        if (UnsafeFileName(name)) {
            NotWritten(fullPath);
            return;
        }
        if (!FileExists(FsPath(folder_ + "/" + name))) {
            try {
                attachment.MoveToFile(FsPath(folder_ + "/" + name));
            } catch (const std::exception&) {
                NotWritten(fullPath);
                if (HasExtension(name))
                    return;
            }
        } else {
            // Every candidate is tried; when the last is taken too, storing
            // refuses it and the command ends.
            name = PickCollisionName(name, MaxCollisionNumbers, [this](const std::string& n) {
                       return FileExists(FsPath(folder_ + "/" + n));
                   }).Name;
            attachment.MoveToFile(FsPath(folder_ + "/" + name));
        }
        if (!HasExtension(name))
            name = AddPictureExtension(name);
        files_.push_back(name);
    }

    // The type test and the rename that never replaces; the name the file
    // has afterwards.
    std::string AddPictureExtension(const std::string& name) {
        const std::string path = FsPath(folder_ + "/" + name);
        std::string extended = name + PictureExtension(ReadFileHead(path, PictureSniffBytes));
        if (RenameNoReplace(path, FsPath(folder_ + "/" + extended)))
            return extended;
        dialogs_.ShowMessage("ERR= " + IntToStr(errno) + Cp(" - Ошибка переименования прикрепленного файла"));
        return name;
    }

    void SaveText(const TIdText& text, int partNumber) {
        if (text.IsBlank())
            return;
        const std::string name = "Text" +
                                 IntToStr(static_cast<int64_t>(number_) * 1000 + int64_t{partNumber} * 10) +
                                 (IsHtmlContentType(text.ContentType()) ? ".htm" : ".txt");
        // From memory or, for a text too large for it, from its file. A
        // plain text is read by its own charset into the program's
        // Windows-1251, as a body is; HTML names its charset in its markup
        // and stays as it came.
        TFileReplacement file(FsPath(folder_ + "/" + name));
        const std::string contentType = TextContentType(text);
        if (IsHtmlContentType(contentType)) {
            text.WriteText(file.Stream());
        } else {
            TCharsetStream converted(GetCharset(contentType), file.Stream());
            text.WriteText(converted);
            converted.Finish();
        }
        file.Commit();
        files_.push_back(name);
    }

    // A part's own Content-Type; the body of a single-part base64 or
    // quoted-printable message, a part without headers, has the message's.
    std::string TextContentType(const TIdText& text) const {
        std::string contentType = text.ContentType();
        if (contentType.empty() && UpperCase(message_.ContentType()).find("MULTIPART") == std::string::npos)
            contentType = message_.ContentType();
        return contentType;
    }

    void NotWritten(const std::string& fullPath) {
        const std::string text = Cp("НЕ записал файл ") + fullPath;
        dialogs_.ShowMessage(text);
        if (shortfall_.empty())
            shortfall_ = text;
    }

    static bool HasExtension(const std::string& name) { return name.find('.') != std::string::npos; }

    TIdMessage& message_;
    const int number_;
    TUserDialogs& dialogs_;
    std::string folder_;
    std::vector<std::string> files_;
    std::string shortfall_;
};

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

// The progress in the window's status bar and to the report; what the bar
// showed before comes back when this ends, however the fetch ends.
class TProgressShown {
  public:
    TProgressShown(TFetchWindow& window, TFetchReport& report, int total,
                   std::function<TFetchStatus::TClock::time_point()> now)
        : window_(window), before_(window.StatusText()),
          status_(
              total,
              [&window, &report](const TMessageProgress& progress) {
                  window.SetStatusText(FetchProgressText(progress));
                  report.Progress(progress);
              },
              std::move(now)) {}
    ~TProgressShown() { window_.SetStatusText(before_); }
    TProgressShown(const TProgressShown&) = delete;
    TProgressShown& operator=(const TProgressShown&) = delete;

    TFetchStatus& Status() { return status_; }

  private:
    TFetchWindow& window_;
    const std::string before_;
    TFetchStatus status_;
};

} // namespace

// The rows whose RETR went out ahead, in row order, and the last row looked
// at for sending ahead.
struct TFetchCommand::TRetrAhead {
    std::deque<int> Rows;
    int LastLookedAt = -1;
};

struct TFetchCommand::TRowOutcome {
    bool Ticked = false;      // when the command reached the row
    bool StoredWhole = false; // retrieved and every file of it written
    std::string Shortfall;    // why a ticked row was not stored whole
};

TFetchCommand::TFetchCommand(TIdPOP3& pop3, TUserDialogs& dialogs, TFetchWindow& window, int messageCount,
                             TFetchReport* report)
    : pop3_(pop3), dialogs_(dialogs), window_(window), messageCount_(messageCount),
      report_(report != nullptr ? *report : noReport_) {}

bool TFetchCommand::btnCheckedClick() {
    currentNumber_ = 0;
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
    window_.SetFetchCaption(Cp("ГОТОВО"));
    window_.CloseConnectionDialog();
    return true;
}

void TFetchCommand::ShowFailure(const std::string& text) {
    dialogs_.ShowError(text);
    report_.Failed(currentNumber_, text);
}

void TFetchCommand::FetchRows(std::vector<TRowOutcome>& outcomes) {
    const int rows = std::min(window_.MessageRowCount(), static_cast<int>(outcomes.size()));
    int ticked = 0;
    for (int row = 0; row < rows; ++row)
        ticked += window_.RowTicked(row) ? 1 : 0;
    try {
        TProgressShown progress(window_, report_, ticked, Now);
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
        if (window_.RowTicked(next)) {
            pop3_.SendRetrAhead(next + 1);
            ahead.Rows.push_back(next);
        }
    }
}

void TFetchCommand::FetchTickedRows(std::vector<TRowOutcome>& outcomes, int rows, TFetchStatus& status) {
    // One message object serves every message.
    TIdMessage message;
    message.SetOnInitializeISO(HeaderCharsetIsWindows1251);
    TRetrAhead ahead;
    for (int row = 0; row < rows; ++row) {
        // Ticks count as the command reaches the row: RETR sent ahead for a
        // row whose tick has gone is answered and dropped.
        const bool sentAhead = !ahead.Rows.empty() && ahead.Rows.front() == row;
        if (sentAhead)
            ahead.Rows.pop_front();
        if (!window_.RowTicked(row)) {
            if (sentAhead)
                pop3_.DropReply();
            continue;
        }
        TRowOutcome& outcome = outcomes[static_cast<size_t>(row)];
        outcome.Ticked = true;
        currentNumber_ = row + 1;
        report_.Retrieving(currentNumber_);
        status.StartMessage(window_.MessageSize(row));
        // Told before it is asked for, not once the disk is full. The copy
        // as received takes as much room again.
        const int64_t size = window_.MessageSize(row);
        const int64_t room = size > 0 && window_.SaveOriginalTicked() ? 2 * size : size;
        if (const std::string noRoom = NoRoomFor(currentNumber_, room, FreeBytes); !noRoom.empty())
            throw Exception(noRoom);
        if (!sentAhead) {
            // Ticked after the rows behind it were asked for: their replies,
            // due first, are dropped when this RETR is read, and the rows are
            // asked for again.
            ahead.Rows.clear();
            ahead.LastLookedAt = row;
            pop3_.SendRetrAhead(currentNumber_);
        }
        SendRetrAhead(row, rows, ahead);
        message.Clear();
        // Copied while it comes, and only then: without the tick no file is made.
        std::optional<TOriginalCopy> original;
        if (window_.SaveOriginalTicked())
            original.emplace(pop3_);
        if (!pop3_.RetrieveMsg(currentNumber_, message, window_.MessageSize(row))) {
            outcome.Shortfall = Cp("сервер не выдал письмо");
            report_.Refused(currentNumber_);
            continue;
        }
        TMessageStore store(message, currentNumber_, dialogs_);
        const TIdHeaderList& headers = message.Headers();
        const std::string from = DecodeMimeWord(DropDisplayNameQuotes(HeaderValue(headers, "From")));
        const std::string subject = DecodeMimeWord(HeaderValue(headers, "Subject"));
        const std::string date = HeaderValue(headers, "Date");
        const std::string charset = GetCharset(message.ContentType());
        BodyTransferEncoding = HeaderValue(headers, "Content-Transfer-Encoding");
        window_.SetMessageImage(row, ImageFetched);

        std::string folderName = "_OT_";
        folderName.append(from).append("_O_").append(subject).append("_DATE_").append(date);
        store.MakeFolder(folderName);
        if (original)
            store.SaveOriginal(*original);
        if (window_.SaveHeadersTicked())
            store.SaveHeaders();
        if (message.MessageParts().Count() == 0)
            store.SaveBody(charset);
        else
            store.SaveParts();

        outcome.StoredWhole = store.Shortfall().empty();
        outcome.Shortfall = store.Shortfall();
        report_.Stored(currentNumber_, store.Folder(), store.Files(), outcome.StoredWhole);
    }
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
    const int rows = std::min(window_.MessageRowCount(), static_cast<int>(outcomes.size()));
    for (int row = 0; row < rows; ++row) {
        if (!window_.RowHighlighted(row))
            continue;
        const int number = row + 1;
        const TRowOutcome& outcome = outcomes[static_cast<size_t>(row)];
        // The only copy of a message asked for and not stored stays on the server.
        if ((outcome.Ticked || window_.RowTicked(row)) && !outcome.StoredWhole) {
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
    if (std::any_of(plan.begin(), plan.end(), [](const TPlanned& p) { return p.Delete; }))
        notOnDisk = FlushStoredFiles();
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
