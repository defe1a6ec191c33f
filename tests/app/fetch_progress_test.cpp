// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The fetch's progress in the mailbox window's status bar, and the windows
// kept live while a reply streams in without a read ever waiting.

#include "app/FakeMailboxWindow.h"
#include "app/FetchTestSupport.h"
#include "app/ScriptedDialogs.h"
#include "app/common/SharedValues.h"
#include "app/connect/ConnectionCommands.h"
#include "app/connect/NetworkWait.h"
#include "app/fetch/FetchCommand.h"
#include "app/fetch/FetchStatus.h"
#include "app/seen/SeenMessages.h"
#include "app/seen/SeenRecord.h"
#include "platform/Cp1251.h"
#include "platform/IdleHook.h"
#include "reception/PartDecoderRegistry.h"
#include "support/ScriptedPop3Server.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnok {
namespace {

using namespace std::chrono_literals;
using TLines = std::vector<std::string>;
using TTime = std::chrono::steady_clock::time_point;

constexpr uint64_t MB = uint64_t{1} << 20;

TEST(FetchProgressTextTest, OrdinalSizeAndWhatHasArrived) {
    struct {
        int ordinal, total;
        uint64_t received;
        int64_t size;
        const char* text;
    } cases[] = {
        {3, 10, MB * 17 / 4, static_cast<int64_t>(12 * MB), "Письмо 3 из 10: 4,2 из 12,0 МБ"},
        {1, 1, 0, static_cast<int64_t>(12 * MB), "Письмо 1 из 1: 0,0 из 12,0 МБ"},
        {12, 345, 5 * MB, static_cast<int64_t>(5 * MB), "Письмо 12 из 345: 5,0 из 5,0 МБ"},
        // Unknown size: only what has arrived.
        {2, 7, 0, -1, "Письмо 2 из 7: 0,0 МБ"},
        {2, 7, 150 * MB + MB * 99 / 100, -1, "Письмо 2 из 7: 150,9 МБ"},
        // What has arrived is rounded down: a message shows whole only when it is.
        {1, 2, MB / 10 - 1, static_cast<int64_t>(10 * MB), "Письмо 1 из 2: 0,0 из 10,0 МБ"},
        {1, 2, 999999, 1000000, "Письмо 1 из 2: 0,9 из 1,0 МБ"},
        {1, 2, 1000000, 1000000, "Письмо 1 из 2: 1,0 из 1,0 МБ"},
        // The size is rounded to the nearest tenth (2^20 bytes to the megabyte).
        {1, 1, 0, 52428, "Письмо 1 из 1: 0,0 из 0,0 МБ"},
        {1, 1, 0, 52429, "Письмо 1 из 1: 0,0 из 0,1 МБ"},
        {1, 1, 0, 12 * 1000 * 1000, "Письмо 1 из 1: 0,0 из 11,4 МБ"},
        {1, 1, 0, 0, "Письмо 1 из 1: 0,0 из 0,0 МБ"},
        {4, 4, 0, int64_t{5} << 30, "Письмо 4 из 4: 0,0 из 5120,0 МБ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TMessageProgress progress;
        progress.Ordinal = c.ordinal;
        progress.Total = c.total;
        progress.Received = c.received;
        progress.Size = c.size;
        EXPECT_EQ(Cp1251ToUtf8(FetchProgressText(progress)), c.text);
    }
}

class FetchStatusTest : public ::testing::Test {
  protected:
    TFetchStatus MakeStatus(int total) {
        return TFetchStatus(
            total,
            [this](const TMessageProgress& p) { shown_.push_back(Cp1251ToUtf8(FetchProgressText(p))); },
            [this] { return now_; });
    }

    TTime now_ = TTime() + 1h;
    TLines shown_;
};

TEST_F(FetchStatusTest, ShowsAtMostTenTimesASecond) {
    TFetchStatus status = MakeStatus(2);
    status.StartMessage(static_cast<int64_t>(3 * MB));
    for (int i = 0; i < 100; ++i) {
        status.Received(MB / 100);
        now_ += 10ms;
    }
    // At the start, then at 100, 200, ... 900 ms of the second the bytes
    // came in: ten times.
    EXPECT_EQ(shown_.size(), 10u);
    EXPECT_EQ(shown_.front(), "Письмо 1 из 2: 0,0 из 3,0 МБ");
    EXPECT_EQ(shown_.back(), "Письмо 1 из 2: 0,9 из 3,0 МБ");

    // A message that starts within the interval waits for the next show.
    now_ += 100ms;
    status.Received(0);
    shown_.clear();
    status.StartMessage(-1);
    status.Received(MB / 2);
    EXPECT_EQ(shown_, TLines{});
    now_ += 100ms;
    status.Received(MB / 2);
    EXPECT_EQ(shown_, TLines{"Письмо 2 из 2: 1,0 МБ"});
}

TEST_F(FetchStatusTest, CountsEachMessageFromItsStartAndNeverBeyondItsSize) {
    TFetchStatus status = MakeStatus(1);
    status.StartMessage(1000);
    status.Received(600);
    status.Received(600);
    EXPECT_EQ(status.Progress().Received, 1000u) << "the reply's own lines are not the message's";
    EXPECT_EQ(status.Progress().AllReceived, 1200u);

    // Ticked after the command began: the total follows the ordinal.
    status.StartMessage(-1);
    status.Received(300);
    EXPECT_EQ(status.Progress().Ordinal, 2);
    EXPECT_EQ(status.Progress().Total, 2);
    EXPECT_EQ(status.Progress().Received, 300u);
    EXPECT_EQ(status.Progress().Size, -1);
    EXPECT_EQ(status.Progress().AllReceived, 1500u);
}

// A window that records its status bar.
class TProgressWindow : public TFakeFetchWindow {
  public:
    std::string Status = "Отключился"; // UTF-8
    TLines StatusTexts;
    // Runs whenever the status bar changes.
    std::function<void()> OnStatus;

    std::string StatusText() const override { return Utf8ToCp1251(Status); }
    void SetStatusText(const std::string& text) override {
        Status = Cp1251ToUtf8(text);
        StatusTexts.push_back(Status);
        if (OnStatus)
            OnStatus();
    }
};

class TRecordedProgress : public TFetchReport {
  public:
    std::vector<TMessageProgress> Seen;
    void Progress(const TMessageProgress& progress) override { Seen.push_back(progress); }
};

// A message of about `bytes` bytes: a header and lines of 76 characters.
std::string LargeMessage(const std::string& subject, size_t bytes) {
    std::string message = "From: a@example.org\r\nSubject: " + subject + "\r\n\r\n";
    const std::string line = std::string(76, 'x') + "\r\n";
    while (message.size() < bytes)
        message += line;
    return message;
}

// The first figure of a progress text, in tenths of a megabyte.
int Arrived(const std::string& text) {
    const size_t from = text.find(": ") + 2;
    const size_t comma = text.find(',', from);
    return std::stoi(text.substr(from, comma - from)) * 10 + (text[comma + 1] - '0');
}

class FetchProgressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterMessageDecoders();
        savedCwd_ = std::filesystem::current_path();
        mailDir_ = temp_.Path() + "/mail";
        std::filesystem::create_directory(mailDir_);
        MailDir = Utf8ToCp1251(mailDir_);
        server_.SendLine("+OK ready").Login("u", "p");
        pop_.Host = "127.0.0.1";
        pop_.Port = server_.Port();
        pop_.Username = "u";
        pop_.Password = "p";
        pop_.ReadTimeout = 10000;
    }
    void TearDown() override { std::filesystem::current_path(savedCwd_); }

    TTempFolder temp_;
    std::string mailDir_;
    std::filesystem::path savedCwd_;
    TScriptedPop3Server server_;
    TIdPOP3 pop_;
    TScriptedDialogs dialogs_;
    TProgressWindow window_;
};

TEST_F(FetchProgressTest, StatusBarFollowsEachTickedMessageAndGetsItsTextBack) {
    const std::string first = LargeMessage("first", 3 * MB / 2);
    const std::string second = LargeMessage("second", MB);
    window_.SetRows("x.x", "");
    // The first size as listed, the last one unknown.
    window_.Sizes = {static_cast<int64_t>(first.size()), 10, -1};
    server_.Expect("RETR 1").Send("+OK\r\n" + first + ".\r\n");
    server_.Expect("RETR 3").Send("+OK\r\n" + second + ".\r\n");
    server_.Start();
    pop_.OpenSession();
    // Each look at the clock is 100 ms later: every receive is shown.
    TTime now;
    TRecordedProgress report;
    TFetchCommand command(pop_, dialogs_, window_, 3, &report);
    command.Now = [&now] { return now += 100ms; };

    EXPECT_TRUE(command.btnCheckedClick());

    // Message 1 from nothing to whole through several steps, then message 2;
    // at the end the text from before the fetch.
    const TLines& texts = window_.StatusTexts;
    const auto secondStart = std::find(texts.begin(), texts.end(), "Письмо 2 из 2: 0,0 МБ");
    ASSERT_NE(secondStart, texts.end());
    const TLines firstTexts(texts.begin(), secondStart);
    ASSERT_GE(firstTexts.size(), 4u);
    EXPECT_EQ(firstTexts.front(), "Письмо 1 из 2: 0,0 из 1,5 МБ");
    EXPECT_EQ(firstTexts.back(), "Письмо 1 из 2: 1,5 из 1,5 МБ");
    EXPECT_TRUE(
        std::is_sorted(firstTexts.begin(), firstTexts.end(),
                       [](const std::string& a, const std::string& b) { return Arrived(a) < Arrived(b); }))
        << "what has arrived never goes back";
    ASSERT_GE(texts.end() - secondStart, 3);
    EXPECT_EQ(*(texts.end() - 2), "Письмо 2 из 2: 1,0 МБ");
    EXPECT_EQ(texts.back(), "Отключился");
    EXPECT_EQ(window_.Status, "Отключился");
    // The report sees the same, with a running total over both messages.
    ASSERT_FALSE(report.Seen.empty());
    EXPECT_EQ(report.Seen.size() + 1, texts.size());
    for (size_t i = 1; i < report.Seen.size(); ++i)
        EXPECT_GE(report.Seen[i].AllReceived, report.Seen[i - 1].AllReceived);
    EXPECT_GE(report.Seen.back().AllReceived, first.size() + second.size());
    EXPECT_FALSE(pop_.OnReceived) << "the connection's receive callback is handed back";

    pop_.CloseSession();
    EXPECT_TRUE(server_.WaitDone());
    EXPECT_EQ(server_.Mismatches(), TLines{});
}

TEST_F(FetchProgressTest, AFailureGivesTheStatusBarItsTextBackBeforeTheErrorBox) {
    window_.SetRows("x", "");
    window_.Sizes = {5000};
    server_.Expect("RETR 1").Send("+OK\r\nSubject: cut\r\n\r\nhalf a bo").Close();
    server_.Start();
    pop_.OpenSession();
    std::string statusAtError;
    dialogs_.WhileShown = [&] { statusAtError = window_.Status; };

    EXPECT_FALSE(TFetchCommand(pop_, dialogs_, window_, 1).btnCheckedClick());

    EXPECT_EQ(dialogs_.Shown, TLines{"error: Connection Closed Gracefully."});
    EXPECT_EQ(statusAtError, "Отключился");
    ASSERT_GE(window_.StatusTexts.size(), 2u);
    EXPECT_EQ(window_.StatusTexts.front(), "Письмо 1 из 1: 0,0 из 0,0 МБ");
    EXPECT_TRUE(server_.WaitDone());
}

// The status bar's count of new messages, which the connect set, goes down
// by each message the fetch stores, however the fetch ends: a message stored
// before is no new one, and one without an id is new no more once stored.
TEST_F(FetchProgressTest, TheNewMessagesCountLosesEachMessageStored) {
    struct {
        const char* what;
        bool idsKnown;
        bool firstStoredBefore;
        const char* ticks;
        // The last ticked message breaks off half way: the fetch fails there.
        bool lastBreaksOff;
        const char* before;
    } cases[] = {
        {"three of twelve new stored", true, false, "x.x.x.......", false, "Новых писем: 12 из 12"},
        {"one of them stored before", true, true, "x.x.x.......", false, "Новых писем: 11 из 12"},
        {"the server gives no ids", false, false, "x.x.x.......", false, "Новых писем: 12 из 12"},
        {"the fourth breaks off", true, false, "x.x.x.x.....", true, "Новых писем: 12 из 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTempFolder records;
        ASSERT_TRUE(records.Made());
        auto record = std::make_unique<TSeenRecord>(records.Path() + "/account.txt");
        std::optional<std::vector<std::string>> ids;
        if (c.idsKnown) {
            ids.emplace();
            for (int number = 1; number <= 12; ++number)
                ids->push_back("id-" + std::to_string(number));
        }
        if (c.firstStoredBefore)
            record->Add("id-1", 1, records.Path());
        TSeenMessages seen(std::move(record), ids);

        TScriptedPop3Server server;
        server.SendLine("+OK ready").Login("u", "p");
        const std::string ticks = c.ticks;
        for (size_t row = 0; row < ticks.size(); ++row) {
            if (ticks[row] != 'x')
                continue;
            server.Expect("RETR " + std::to_string(row + 1));
            if (c.lastBreaksOff && ticks.find('x', row + 1) == std::string::npos)
                server.Send("+OK\r\nSubject: cut\r\n\r\nhalf a bo").Close();
            else
                server.Send("+OK\r\nSubject: m" + std::to_string(row + 1) + "\r\n\r\nbody\r\n.\r\n");
        }
        server.Start();
        pop_.Port = server.Port();
        pop_.OpenSession();
        TProgressWindow window;
        window.Status = c.before;
        window.SetRows(ticks, "");
        std::string statusAtError;
        dialogs_.Shown.clear();
        dialogs_.WhileShown = [&] { statusAtError = window.Status; };
        TFetchCommand command(pop_, dialogs_, window, 12);
        command.Seen = &seen;

        EXPECT_EQ(command.btnCheckedClick(), !c.lastBreaksOff);

        EXPECT_EQ(window.Status, "Новых писем: 9 из 12");
        EXPECT_EQ(statusAtError, c.lastBreaksOff ? "Новых писем: 9 из 12" : "") << "before the error box";
        if (pop_.IsConnected())
            pop_.CloseSession();
        EXPECT_TRUE(server.WaitDone());
    }
}

// The size the listing found bounds what RETR may bring: twice it and 1 MB
// (the 64 MB floor lowered here, so that a small message shows it). A
// message past that ends the fetch in the standard error box.
TEST_F(FetchProgressTest, TheListedSizeBoundsTheMessage) {
    const std::string message = LargeMessage("big", 2 * MB);
    const struct {
        int64_t listed;
        TLines shown;
    } cases[] = {
        {static_cast<int64_t>(message.size()), {}},
        {static_cast<int64_t>(MB / 4), {"error: Письмо больше, чем сообщил сервер"}},
    };
    // Stored, the session ends with QUIT; too large, it has been closed.
    server_.Expect("RETR 1").Send("+OK\r\n" + message + ".\r\n").Expect("QUIT");
    server_.Accept().SendLine("+OK ready").Login("u", "p");
    server_.Expect("RETR 1").Send("+OK\r\n" + message + ".\r\n");
    server_.Start();
    pop_.MessageSizeFloor = 0;
    window_.SetRows("x", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        dialogs_.Shown.clear();
        window_.Sizes = {c.listed};
        pop_.OpenSession();

        EXPECT_EQ(TFetchCommand(pop_, dialogs_, window_, 1).btnCheckedClick(), c.shown.empty());

        EXPECT_EQ(dialogs_.Shown, c.shown);
        pop_.CloseSession();
    }
    EXPECT_TRUE(server_.WaitDone());
    EXPECT_EQ(server_.Mismatches(), TLines{});
}

// Data that never lets a read wait ends no wait slice: the windows are
// serviced from the receives, once the interval has passed on the clock.
// The slices are made so long that they cannot be what services them.
class StreamingServiceTest : public FetchProgressTest {
  protected:
    // Connects through the dialog's commands, as the windows do, and fetches
    // one message of `bytes`; the receives and the services seen meanwhile.
    void Fetch(size_t bytes, std::chrono::milliseconds clockStep) {
        server_.Reply("STAT", "+OK 1 " + std::to_string(bytes));
        server_.Expect("RETR 1").Send("+OK\r\n" + LargeMessage("big", bytes) + ".\r\n");
        server_.Start();
        TFields fields;
        fields.Port = std::to_string(server_.Port());
        TNetworkWait wait;
        TConnectionCommands commands(dialogs_, fields, wait);
        TIdPOP3& pop = commands.IdPOP31();
        // Counts the receives, passing each on to the callback the commands set.
        auto servicing = pop.OnReceived;
        ASSERT_TRUE(servicing);
        pop.OnReceived = [&](size_t n) {
            ++receives_;
            servicing(n);
        };
        TTime now = TTime() + 1h;
        TIdAntiFreeze antiFreeze([&] {
            wait.ProcessEvents([&] {
                ++services_;
                waitingWhenServiced_ = waitingWhenServiced_ && wait.NetworkWaiting();
            });
        });
        antiFreeze.IdleTimeOut = 600000;
        antiFreeze.DataIdleTimeOut = 100;
        antiFreeze.Now = [&] { return now += clockStep; };
        ASSERT_EQ(commands.ConnectAndCount().Outcome, TConnectOutcome::Counted);
        window_.SetRows("x", "");
        window_.Sizes = {static_cast<int64_t>(bytes)};

        EXPECT_TRUE(TFetchCommand(pop, dialogs_, window_, commands.MessageCount()).btnCheckedClick());

        EXPECT_EQ(dialogs_.Shown, TLines{});
        pop.CloseSession();
        EXPECT_TRUE(server_.WaitDone());
    }

    struct TFields : TConnectionFields {
        std::string Port;
        std::string HostText() const override { return "127.0.0.1"; }
        std::string PortText() const override { return Port; }
        std::string UserText() const override { return "u"; }
        std::string PasswordText() const override { return "p"; }
    };

    int receives_ = 0;
    int services_ = 0;
    bool waitingWhenServiced_ = true;
};

TEST_F(StreamingServiceTest, EveryReceiveServicesTheWindowsOnceTheIntervalHasPassed) {
    Fetch(2 * MB, 100ms);

    // A 2 MB reply takes at least 2 MB / 64 KB receives.
    EXPECT_GE(receives_, 32);
    EXPECT_EQ(services_, receives_);
    EXPECT_TRUE(waitingWhenServiced_) << "serviced as a network wait: other commands are refused";
}

TEST_F(StreamingServiceTest, NoServiceBeforeTheIntervalHasPassed) {
    // 50 ms per look at the clock, and the service itself takes one: after
    // the first receive the service is due at every second one.
    Fetch(2 * MB, 50ms);

    EXPECT_GE(receives_, 32);
    EXPECT_EQ(services_, (receives_ + 1) / 2);
}

} // namespace
} // namespace varnok
