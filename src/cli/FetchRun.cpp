// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/FetchRun.h"

#include "app/common/ErrorText.h"
#include "app/common/SharedValues.h"
#include "app/connect/ConnectionCommands.h"
#include "app/connect/NetworkWait.h"
#include "app/fetch/FetchCommand.h"
#include "cli/FetchProgress.h"
#include "cli/ListCommand.h"
#include "cli/ListOutput.h"
#include "cli/MessageSelection.h"
#include "cli/TerminalText.h"
#include "cli/TerminalWindows.h"
#include "platform/Cp1251.h"
#include "platform/FileUtils.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace varnok {

namespace {

// The messages named on the command line: stored, deleted, and what is
// kept of each.
class TCliSelection : public TFetchSelection {
  public:
    TCliSelection(std::vector<bool> toStore, std::vector<bool> toDelete, const TCliOptions& options)
        : toStore_(std::move(toStore)), toDelete_(std::move(toDelete)), keepHeaders_(options.SaveHeaders),
          keepOriginal_(options.SaveOriginal), utf8_(options.SaveUtf8) {}

    // What LIST gave: a message's size bounds its reply and is checked
    // against the free room before it is asked for.
    std::vector<int64_t> Sizes;

    int RowCount() const override { return static_cast<int>(toStore_.size()); }
    bool ToStore(int row) const override { return toStore_.at(static_cast<size_t>(row)); }
    bool ToDelete(int row) const override { return toDelete_.at(static_cast<size_t>(row)); }
    int64_t ListedSize(int row) const override {
        return static_cast<size_t>(row) < Sizes.size() ? Sizes[static_cast<size_t>(row)] : -1;
    }
    bool KeepHeaders() const override { return keepHeaders_; }
    bool KeepOriginal() const override { return keepOriginal_; }
    bool TextsInUtf8() const override { return utf8_; }

  private:
    std::vector<bool> toStore_;
    std::vector<bool> toDelete_;
    bool keepHeaders_;
    bool keepOriginal_;
    bool utf8_;
};

// The end of the fetch's work ends the session.
class TCliSessionEnd : public TSessionEnd {
  public:
    explicit TCliSessionEnd(std::function<void()> end) : end_(std::move(end)) {}
    void EndSession() override { end_(); }

  private:
    std::function<void()> end_;
};

// One line per message on standard output; counts what was done.
class TFetchLines : public TFetchReport {
  public:
    TFetchLines(std::ostream& out, TFetchProgress& progress) : out_(out), progress_(progress) {}

    void Progress(const TMessageProgress& progress) override { progress_.Show(progress); }
    void Stored(int number, const std::string& folder, const std::vector<std::string>& files) override {
        std::string line = std::to_string(number) + "\tstored\t" + ListCell(folder);
        for (const std::string& file : files)
            line += "\t" + ListCell(file);
        Print(line);
        ++storedWhole_;
    }
    void NotStored(int number, const std::string& reason) override {
        Print(std::to_string(number) + "\tnot-stored\t" + TerminalText(reason));
    }
    void Refused(int number) override { Print(std::to_string(number) + "\trefused"); }
    void Skipped(int number, int64_t /*size*/) override {
        Print(std::to_string(number) + "\tskipped\tбольше --max-message-size");
    }
    void Failed(int number, const std::string& text) override {
        Print(std::to_string(number) + "\tfailed\t" + TerminalText(text));
    }
    void Deleted(int number) override {
        Print(std::to_string(number) + "\tdeleted");
        ++deleted_;
    }
    void Kept(int number, const std::string& reason) override {
        Print(std::to_string(number) + "\tkept\t" + TerminalText(reason));
    }

    int StoredWhole() const { return storedWhole_; }
    int Deleted() const { return deleted_; }

  private:
    void Print(const std::string& line) {
        progress_.Clear();
        out_ << line << '\n' << std::flush;
    }

    std::ostream& out_;
    TFetchProgress& progress_;
    int storedWhole_ = 0;
    int deleted_ = 0;
};

int CountOf(const std::vector<bool>& rows) {
    int n = 0;
    for (bool row : rows)
        n += row ? 1 : 0;
    return n;
}

// The folder as an absolute path: the fetch makes each message folder the
// current one in turn.
std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return path;
    std::vector<char> buf(4096);
    if (::getcwd(buf.data(), buf.size()) == nullptr)
        return path;
    return std::string(buf.data()) + "/" + path;
}

// Whether a file can be made in the folder, as every message needs: empty
// when it can, else the system's reason. The trial file goes at once.
std::string CannotWriteIn(const std::string& dir) {
    std::string trial = dir + "/.varnok-write-XXXXXX";
    const int fd = ::mkstemp(trial.data());
    if (fd < 0)
        return SystemErrorText(errno);
    ::close(fd);
    ::unlink(trial.c_str());
    return {};
}

// Highlights every message the record has as first stored before `since`;
// one without its own id is never among them.
void MarkKeptTooLong(const TSeenMessages& seen, int count, std::time_t since,
                     std::vector<bool>& highlighted) {
    for (int number = 1; number <= count; ++number) {
        const std::optional<std::time_t> stored = seen.FirstStored(number);
        if (stored && *stored < since)
            highlighted[static_cast<size_t>(number - 1)] = true;
    }
}

} // namespace

int RunFetch(const TCliOptions& options, const std::string& password, std::ostream& out, std::ostream& err,
             bool progressLine, const std::function<std::chrono::steady_clock::time_point()>& now,
             const std::function<std::time_t()>& wallClock) {
    TMessageSelection toFetch, toDelete;
    try {
        toFetch = TMessageSelection::Parse(options.FetchList, true);
        if (!options.DeleteList.empty())
            toDelete = TMessageSelection::Parse(options.DeleteList);
    } catch (const std::invalid_argument& e) {
        err << "varnok-cli: " << e.what() << '\n';
        return ExitUsage;
    }

    // The program's file names are Windows-1251 text: a folder whose path
    // has characters outside it could not be found again.
    const std::string dir = AbsolutePath(options.MailDir);
    if (Cp1251ToUtf8(Utf8ToCp1251(dir)) != dir) {
        err << "varnok-cli: путь к папке писем содержит символы вне кодировки Windows-1251: " << dir << '\n';
        return ExitUsage;
    }
    if (!DirectoryExists(dir) && !CreateDir(dir)) {
        err << "varnok-cli: не могу создать папку " << dir << ": " << SystemErrorText(errno) << '\n';
        return ExitNotFetched;
    }
    // Said now, before the server is asked for anything, rather than as a
    // fallback folder that cannot be made after the first message came.
    if (const std::string reason = CannotWriteIn(dir); !reason.empty()) {
        err << "varnok-cli: в папку " << dir << " нельзя записывать: " << reason << '\n';
        return ExitNotFetched;
    }
    MailDir = Utf8ToCp1251(dir);

    TTerminalWindows windows(options, password, out, err);
    TNetworkWait networkWait;
    TConnectionCommands commands(windows, windows, networkWait);
    commands.SetMailboxWindow(&windows);
    if (!UseDataDir(options, commands, err))
        return ExitUsage;
    TIdPOP3& pop3 = commands.IdPOP31();
    ApplyTimeLimits(options, pop3);
    pop3.MaxMessageSize = options.MaxMessageSize;
    pop3.UnsizedMessageSize = options.UnsizedMessageSize;
    commands.SetTlsSettings(CliTlsSettings(options));
    commands.SetLoginSettings(CliLoginSettings(options));
    pop3.OnStatus = [&](TIdStatus status, const std::string&) {
        if (options.Verbose)
            commands.IdPOP31Status(status);
    };
    // The server removes the marked messages when it takes QUIT; its reply
    // says whether it did, so the run waits for it.
    bool quitConfirmed = false;
    auto endSession = [&] {
        if (quitConfirmed || !pop3.IsConnected())
            return;
        try {
            if (pop3.SendCommand("QUIT", -1) == TIdPOP3::ReplyOk)
                quitConfirmed = true;
            else
                windows.ShowError(pop3.LastReply().Text.Text());
        } catch (const std::exception& e) {
            windows.ShowError(ErrorBoxText(e));
        }
        pop3.CloseTcp();
    };

    TConnectResult connected;
    try {
        connected = commands.ConnectAndCount();
    } catch (const std::exception& e) {
        windows.ShowError(ErrorBoxText(e));
        connected.Outcome = TConnectOutcome::Failed;
    }
    const int highest = std::max(toFetch.HighestNumber(), toDelete.HighestNumber());
    if (connected.Outcome != TConnectOutcome::Counted) {
        endSession();
        // An empty mailbox: nothing to do, unless messages were named.
        if (connected.Outcome == TConnectOutcome::Empty)
            return highest > 0 ? ExitUsage : ExitFetched;
        return ExitNotFetched;
    }
    const int count = connected.Count;
    if (highest > count) {
        err << "varnok-cli: в ящике " << count << " писем, письма " << highest << " нет\n";
        endSession();
        return ExitUsage;
    }

    TSeenMessages* const seen = commands.Seen();
    const std::time_t startedAt = wallClock ? wallClock() : std::time(nullptr);
    std::vector<bool> ticked =
        toFetch.Rows(count, [seen](int number) { return seen != nullptr && seen->Stored(number); });
    std::vector<bool> highlighted = toDelete.Rows(count);
    if (options.KeepDays >= 0 && seen != nullptr)
        MarkKeptTooLong(*seen, count, startedAt - std::time_t{options.KeepDays} * 24 * 60 * 60, highlighted);
    const int requestedStores = CountOf(ticked);
    const int requestedDeletions = CountOf(highlighted);

    TFetchProgress progress(err, progressLine);
    windows.BeforeMessage = [&progress] { progress.Clear(); };
    TCliSelection selection(std::move(ticked), std::move(highlighted), options);
    TCliSessionEnd sessionEnd(endSession);
    TFetchLines lines(out, progress);
    if (requestedStores > 0) {
        try {
            selection.Sizes = pop3.RetrieveMsgSizes(count);
        } catch (const std::exception& e) {
            windows.ShowError(ErrorBoxText(e));
            endSession();
            return ExitNotFetched;
        }
    }
    // A failure that ends the command is in its result, a QUIT the server
    // refused in quitConfirmed.
    TFetchCommand fetch(pop3, windows, selection, nullptr, sessionEnd, count, &lines);
    if (now)
        fetch.Now = now;
    if (wallClock)
        fetch.WallClock = wallClock;
    fetch.Seen = seen;
    const bool completed = fetch.btnCheckedClick();
    progress.Clear();
    // Also after a command that ended early: what was marked is marked.
    endSession();

    const bool allDone = completed && quitConfirmed && lines.StoredWhole() == requestedStores &&
                         lines.Deleted() == requestedDeletions;
    return allDone ? ExitFetched : ExitNotFetched;
}

} // namespace varnok
