// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// What varnok-cli remembers of an account against the real server: `fetch new`
// stores each message once, also across a run killed in the middle, and
// --keep-days deletes what was stored long enough ago on a clock the test
// sets, after which the record holds only ids still on the server.

#include "app/seen/SeenRecord.h"
#include "cli/CliOptions.h"
#include "cli/FetchRun.h"
#include "integration/CliRun.h"
#include "pop3/Pop3Client.h"
#include "reception/PartDecoderRegistry.h"
#include "support/DovecotSuite.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace varnok {
namespace {

using namespace cli_test;

constexpr std::time_t kDay = 24 * 60 * 60;

std::string Message(int n, size_t bodyBytes = 0) {
    std::string m = "From: sender" + std::to_string(n) + "@example.org\r\nSubject: message " +
                    std::to_string(n) + "\r\n\r\nbody " + std::to_string(n) + "\r\n";
    const std::string line(76, 'a' + static_cast<char>(n % 26));
    while (m.size() < bodyBytes)
        m += line + "\r\n";
    return m;
}

// The numbers of the report lines "N<TAB>word..." with that word.
std::set<int> Reported(const std::string& out, const std::string& word) {
    std::set<int> numbers;
    for (const std::string& line : Lines(out)) {
        const TLines cells = Cells(line);
        if (cells.size() >= 2 && cells[1] == word)
            numbers.insert(std::stoi(cells[0]));
    }
    return numbers;
}

// "N word" of every report line, in order.
TLines Outcomes(const std::string& out) {
    TLines outcomes;
    for (const std::string& line : Lines(out)) {
        const TLines cells = Cells(line);
        outcomes.push_back(cells[0] + " " + (cells.size() > 1 ? cells[1] : ""));
    }
    return outcomes;
}

// The last column of each listed message: new or stored.
TLines Marks(const std::string& out) {
    TLines marks;
    for (const std::string& line : Lines(out))
        marks.push_back(Cells(line).back());
    return marks;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class SeenDovecotTest : public TDovecotSuite {
  protected:
    void SetUp() override {
        TDovecotSuite::SetUp();
        RegisterMessageDecoders();
        UseFolders(temp_);
    }

    // A fresh record and mail folder below `folder`.
    void UseFolders(const TTempFolder& folder) {
        dataDir_ = folder.Path() + "/data";
        mailDir_ = folder.Path() + "/mail";
    }

    TLines Args(const std::string& command, const TLines& more = {}) const {
        TLines args = {command,  "--host",        "127.0.0.1",  "--port", std::to_string(server_->Port()),
                       "--user", server_->User(), "--data-dir", dataDir_};
        if (command == "fetch")
            args.insert(args.end(), {"--mail-dir", mailDir_});
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // The program's fetch in this process, on a clock standing at `when`.
    TRun FetchAt(std::time_t when, const TLines& more) const {
        std::ostringstream out, err;
        TRun run;
        // The fetch makes each message folder the current one; the test's
        // stays its own.
        const std::filesystem::path cwd = std::filesystem::current_path();
        run.status = RunFetch(ParseCliOptions(Args("fetch", more)), server_->Password(), out, err, false, {},
                              [when] { return when; });
        std::filesystem::current_path(cwd);
        run.out = out.str();
        run.err = err.str();
        return run;
    }

    // The server's id of every message (message n at n - 1), asked in a
    // session of the test's own.
    static std::vector<std::string> ServerIds() {
        TIdPOP3 pop;
        pop.Host = "127.0.0.1";
        pop.Port = server_->Port();
        pop.Username = server_->User();
        pop.Password = server_->Password();
        pop.ReadTimeout = 10000;
        pop.OpenSession();
        const int count = pop.RetrieveMsgCount();
        std::vector<std::string> ids;
        if (count > 0)
            ids = pop.RetrieveUidls(count).value_or(std::vector<std::string>{});
        pop.CloseSession();
        return ids;
    }

    // The record's lines as id -> first stored, as written; an id found
    // twice fails the test.
    std::map<std::string, std::string> Record() const {
        std::ifstream in(SeenRecordPath(dataDir_, "127.0.0.1", server_->Port(), server_->User()),
                         std::ios::binary);
        std::map<std::string, std::string> entries;
        for (std::string line; std::getline(in, line);) {
            EXPECT_TRUE(!line.empty() && line.back() == '\r') << "a line without CR LF: " << line;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const TLines cells = Cells(line);
            EXPECT_EQ(cells.size(), 3u) << line;
            EXPECT_TRUE(entries.emplace(cells[0], cells.size() > 1 ? cells[1] : "").second)
                << "recorded twice: " << cells[0];
        }
        return entries;
    }
    std::vector<std::string> RecordIds() const {
        std::vector<std::string> ids;
        for (const auto& [id, stored] : Record())
            ids.push_back(id);
        return ids;
    }

    // Dovecot removes the deleted files after it answered QUIT.
    static bool WaitForCount(int count) {
        return WaitUntil([&] { return server_->Count() == count; }, std::chrono::seconds(5));
    }

    TTempFolder temp_;
    std::string dataDir_;
    std::string mailDir_;
};

TEST_F(SeenDovecotTest, FetchNewStoresWhatTheRecordLacksOnce) {
    struct {
        const char* what;
        int added;
        TLines listed;
        std::set<int> stored;
    } steps[] = {
        {"the first run stores every message", 3, {"new", "new", "new"}, {1, 2, 3}},
        {"the second finds nothing new", 0, {"stored", "stored", "stored"}, {}},
        {"two messages came", 2, {"stored", "stored", "stored", "new", "new"}, {4, 5}},
        {"and are not stored again", 0, {"stored", "stored", "stored", "stored", "stored"}, {}},
    };
    int messages = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        for (int i = 0; i < step.added; ++i)
            server_->AddMessage(Message(++messages));

        const TRun list = RunCli(Args("list"), server_->Password());
        EXPECT_EQ(list.status, 0) << list.err;
        EXPECT_EQ(Marks(list.out), step.listed) << list.out;

        const TRun fetch = RunCli(Args("fetch", {"new"}), server_->Password());
        EXPECT_EQ(fetch.status, 0) << fetch.err;
        EXPECT_EQ(Reported(fetch.out, "stored"), step.stored) << fetch.out;
        EXPECT_EQ(Lines(fetch.out).size(), step.stored.size()) << fetch.out;
    }
    EXPECT_EQ(RecordIds(), Sorted(ServerIds()));
    EXPECT_EQ(server_->Count(), messages);
}

TEST_F(SeenDovecotTest, FetchKilledInTheMiddleStoresNoMessageTwice) {
    const int count = 150;
    for (int n = 1; n <= count; ++n)
        server_->AddMessage(Message(n, 40000));
    const std::vector<std::string> ids = ServerIds();
    ASSERT_EQ(ids.size(), static_cast<size_t>(count));

    // Killed after its fifth report of a stored message. Its output pipe
    // holds a page, so it cannot run far ahead of the reading.
    const int killAfter = 5;
    TRun killed;
    {
        TCliProcess cli(Args("fetch", {"new"}), server_->Password());
        cli.LimitOutputPipe(4096);
        for (int stored = 0; stored < killAfter;) {
            const std::optional<std::string> line = cli.ReadLine();
            ASSERT_TRUE(line) << "the fetch ended after " << stored << " messages";
            const TLines cells = Cells(*line);
            stored += cells.size() > 1 && cells[1] == "stored" ? 1 : 0;
        }
        cli.Kill(SIGKILL);
        killed = cli.Finish();
    }
    EXPECT_EQ(killed.status, -1);
    const std::set<int> reportedFirst = Reported(killed.out, "stored");
    ASSERT_GE(reportedFirst.size(), static_cast<size_t>(killAfter)) << killed.out;

    // The killed run's lines wait in the journal beside the record, whole;
    // the next user of the record takes them in.
    const std::string path = SeenRecordPath(dataDir_, "127.0.0.1", server_->Port(), server_->User());
    EXPECT_TRUE(std::filesystem::exists(path + ".journal"));
    { const TSeenRecord takesInTheJournal(path); }
    EXPECT_FALSE(std::filesystem::exists(path + ".journal"));
    // What was reported stored was recorded before.
    const std::vector<std::string> recordedFirst = RecordIds();
    const std::set<std::string> recorded(recordedFirst.begin(), recordedFirst.end());
    for (int number : reportedFirst)
        EXPECT_EQ(recorded.count(ids[static_cast<size_t>(number - 1)]), 1u) << "message " << number;
    ASSERT_LT(recorded.size(), ids.size()) << "the kill came after the whole fetch";

    const TRun again = RunCli(Args("fetch", {"new"}), server_->Password());
    EXPECT_EQ(again.status, 0) << again.err;
    std::set<int> unrecorded;
    for (int number = 1; number <= count; ++number)
        if (recorded.count(ids[static_cast<size_t>(number - 1)]) == 0)
            unrecorded.insert(number);
    EXPECT_EQ(Reported(again.out, "stored"), unrecorded);
    EXPECT_EQ(Lines(again.out).size(), unrecorded.size());
    // Every message once: Record() fails on an id found twice.
    EXPECT_EQ(RecordIds(), Sorted(ids));
}

TEST_F(SeenDovecotTest, KeepDaysDeletesWhatWasStoredLongerAgo) {
    const std::time_t day0 = *ParseUtcTime("2026-12-01T08:00:00Z");
    struct {
        const char* what;
        int day;
        int added;
        TLines outcomes;
    } steps[] = {
        {"day 0: both stored, none old", 0, 2, {"1 stored", "2 stored"}},
        {"day 10: the new one stored, none old enough", 10, 1, {"3 stored"}},
        {"day 14: fourteen days are not more than fourteen", 14, 0, {}},
        {"day 15: the messages of day 0 go", 15, 0, {"1 deleted", "2 deleted"}},
    };
    int messages = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        for (int i = 0; i < step.added; ++i)
            server_->AddMessage(Message(++messages));
        const TRun run = FetchAt(day0 + step.day * kDay, {"--keep-days", "14", "new"});
        EXPECT_EQ(run.status, ExitFetched) << run.err;
        EXPECT_EQ(Outcomes(run.out), step.outcomes) << run.out;
        if (step.day == 10) {
            const std::vector<std::string> ids = ServerIds();
            ASSERT_EQ(ids.size(), 3u);
            // Each message at the time it was first stored.
            EXPECT_EQ(Record(),
                      (std::map<std::string, std::string>{{ids[0], FormatUtcTime(day0)},
                                                          {ids[1], FormatUtcTime(day0)},
                                                          {ids[2], FormatUtcTime(day0 + 10 * kDay)}}));
        }
    }
    ASSERT_TRUE(WaitForCount(1));
    const TRun list = RunCli(Args("list"), server_->Password());
    EXPECT_EQ(list.status, 0) << list.err;
    ASSERT_EQ(Lines(list.out).size(), 1u) << list.out;
    EXPECT_EQ(Cells(Lines(list.out)[0])[3], "message 3");
}

TEST_F(SeenDovecotTest, RecordKeepsOnlyTheIdsStillOnTheServer) {
    const std::time_t day0 = *ParseUtcTime("2026-12-01T08:00:00Z");
    struct {
        const char* what;
        bool oneStoredLater;
        TLines next;
    } cases[] = {
        {"listed", true, {"list"}},
        {"fetched", true, {"fetch", "new"}},
        {"listed, every message gone", false, {"list"}},
        {"fetched, every message gone", false, {"fetch", "new"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server_->ClearMailbox();
        const TTempFolder folder;
        UseFolders(folder);
        server_->AddMessage(Message(1));
        server_->AddMessage(Message(2));
        EXPECT_EQ(FetchAt(day0, {"new"}).status, ExitFetched);
        if (c.oneStoredLater) {
            server_->AddMessage(Message(3));
            EXPECT_EQ(FetchAt(day0 + 10 * kDay, {"new"}).status, ExitFetched);
        }
        const TRun aged = FetchAt(day0 + 15 * kDay, {"--keep-days", "14", "new"});
        EXPECT_EQ(Outcomes(aged.out), (TLines{"1 deleted", "2 deleted"}));
        const int left = c.oneStoredLater ? 1 : 0;
        ASSERT_TRUE(WaitForCount(left));

        TLines next = c.next;
        const TRun run = RunCli(Args(next[0], TLines(next.begin() + 1, next.end())), server_->Password());
        EXPECT_EQ(run.status, 0) << run.err;
        // Nothing is new: the one message left was stored at day 10.
        EXPECT_EQ(Reported(run.out, "stored"), std::set<int>{});
        if (next[0] == "list") {
            EXPECT_EQ(Marks(run.out), TLines(static_cast<size_t>(left), "stored")) << run.out;
        }
        const std::vector<std::string> onServer = ServerIds();
        EXPECT_EQ(onServer.size(), static_cast<size_t>(left));
        EXPECT_EQ(RecordIds(), Sorted(onServer));
    }
}

} // namespace
} // namespace varnok
