// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// What was fetched, remembered per account: varnok-cli list and fetch with a
// data folder against a scripted server that gives the message ids (UIDL)
// well, badly or not at all, and with records in good and bad shape.

#include "app/connect/ConnectionCommands.h"
#include "app/connect/NetworkWait.h"
#include "app/seen/SeenRecord.h"
#include "cli/CliOptions.h"
#include "cli/FetchRun.h"
#include "cli/ListCommand.h"
#include "cli/MessageSelection.h"
#include "cli/TerminalWindows.h"
#include "platform/Cp1251.h"
#include "reception/PartDecoderRegistry.h"
#include "reception/ReceptionTestSupport.h"
#include "support/LoopbackSocket.h"
#include "support/OutputLines.h"
#include "support/ScriptedPop3Server.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

std::time_t Utc(const char* text) {
    return ParseUtcTime(text).value();
}

// The fetch's clock: the day the tests run on.
const std::time_t kToday = Utc("2026-12-17T00:00:00Z");

TEST(SeenOptionsTest, KeepDaysDataDirAndNew) {
    const TLines fetch = {"fetch", "--host", "h", "--user", "u", "--mail-dir", "m"};
    const auto parse = [&](TLines more) {
        TLines args = fetch;
        args.insert(args.end(), more.begin(), more.end());
        return ParseCliOptions(args);
    };
    EXPECT_EQ(parse({}).KeepDays, -1);
    EXPECT_EQ(parse({}).DataDir, "");
    const std::pair<const char*, int> days[] = {{"0", 0}, {"14", 14}, {"36500", 36500}};
    for (const auto& [text, value] : days)
        EXPECT_EQ(parse({"--keep-days", text}).KeepDays, value) << text;
    for (const char* text : {"", "-1", "36501", "1.5", "x", "99999999"})
        EXPECT_THROW(parse({"--keep-days", text}), std::invalid_argument) << text;
    EXPECT_EQ(parse({"--data-dir=/d"}).DataDir, "/d");
    EXPECT_THROW(parse({"--data-dir="}), std::invalid_argument);
    EXPECT_EQ(ParseCliOptions({"list", "--host", "h", "--user", "u", "--data-dir", "/d"}).DataDir, "/d");
    EXPECT_THROW(ParseCliOptions({"list", "--host", "h", "--user", "u", "--keep-days", "1"}),
                 std::invalid_argument);

    // "new" names messages to store; deleting "new" mail is no list.
    const TMessageSelection fresh = TMessageSelection::Parse("new", true);
    EXPECT_TRUE(fresh.New());
    EXPECT_EQ(fresh.HighestNumber(), 0);
    EXPECT_EQ(fresh.Rows(3, [](int n) { return n == 2; }), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(fresh.Rows(2), (std::vector<bool>{true, true}));
    EXPECT_THROW(TMessageSelection::Parse("new"), std::invalid_argument);
    std::ostringstream out, err;
    EXPECT_EQ(RunFetch(parse({"--delete", "new"}), "p", out, err, false), ExitUsage);
    EXPECT_EQ(err.str(), "varnok-cli: неверный список писем: new\n");
}

class SeenFetchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterMessageDecoders();
        savedCwd_ = std::filesystem::current_path();
        mailDir_ = temp_.Path() + "/box";
        dataDir_ = temp_.Path() + "/data";
        NewServer();
    }

    // A server that has greeted and logged the client in.
    TScriptedPop3Server& NewServer() {
        server_ = std::make_unique<TScriptedPop3Server>();
        server_->SendLine("+OK ready").Reply("CAPA", "-ERR").Login("u", "p");
        return *server_;
    }
    void Start() {
        server_->Start();
        port_ = server_->Port();
    }
    void TearDown() override { std::filesystem::current_path(savedCwd_); }

    // The record's path once the server's port is known.
    std::string RecordPath() const { return SeenRecordPath(dataDir_, "127.0.0.1", port_, "u"); }

    void WriteRecord(const TLines& lines) {
        std::filesystem::create_directories(dataDir_ + "/Seen");
        std::ofstream file(RecordPath(), std::ios::binary);
        for (const std::string& line : lines)
            file << line << "\r\n";
    }
    // The record's lines; each must end in CR LF.
    TLines RecordLines() const {
        const std::string text = test::ReadBytes(RecordPath());
        TLines lines;
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            if (end == std::string::npos) {
                ADD_FAILURE() << "a line without CR LF: " << text.substr(at);
                break;
            }
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }

    void Retr(int n) {
        const std::string number = std::to_string(n);
        server_->Expect("RETR " + number)
            .Send("+OK\r\n" + test::DotStuffed("From: a\r\nSubject: m" + number + "\r\n\r\nbody\r\n"));
    }
    // Three messages with ids a1, b2 and c3, of which 2 and 3 are fetched;
    // the server started.
    void ThreeMessagesTheLastTwoFetched() {
        server_->Reply("STAT", "+OK 3 300");
        server_->Expect("UIDL").Send("+OK\r\n1 a1\r\n2 b2\r\n3 c3\r\n.\r\n");
        server_->Reply("LIST", "-ERR");
        Retr(2);
        Retr(3);
        server_->Reply("QUIT", "+OK");
        Start();
    }
    // The folder message n goes to, and its path in the record.
    static std::string Folder(int n) { return "_OT_a_O_m" + std::to_string(n) + "_DATE_"; }
    std::string StoredLine(int n) const {
        return std::to_string(n) + "\tstored\t" + Folder(n) + "\tBody.txt";
    }
    std::string RecordLine(const std::string& id, const char* time, int n) const {
        return id + "\t" + time + "\t" + mailDir_ + "/" + Folder(n);
    }

    TLines Options(const std::string& command, TLines args) const {
        TLines all = {command,  "--host", "127.0.0.1",  "--port", std::to_string(port_),
                      "--user", "u",      "--data-dir", dataDir_};
        if (command == "fetch")
            all.insert(all.end(), {"--mail-dir", mailDir_});
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    // The server must have been started.
    int Fetch(TLines args) {
        const int status = RunFetch(ParseCliOptions(Options("fetch", std::move(args))), "p", out_, err_,
                                    false, {}, [] { return kToday; });
        EXPECT_TRUE(server_->WaitDone());
        EXPECT_EQ(server_->Mismatches(), TLines{});
        return status;
    }
    // The commands after the greeting's CAPA, USER and PASS.
    TLines Commands() const {
        TLines commands = server_->Received();
        commands.erase(commands.begin(), commands.begin() + 3);
        return commands;
    }

    TTempFolder temp_;
    std::string mailDir_, dataDir_;
    std::filesystem::path savedCwd_;
    std::unique_ptr<TScriptedPop3Server> server_;
    int port_ = 0;
    std::ostringstream out_, err_;
};

TEST_F(SeenFetchTest, FetchNewStoresWhatTheRecordLacksAndRecordsIt) {
    ThreeMessagesTheLastTwoFetched();
    WriteRecord({"a1\t2026-12-01T10:00:00Z\t/old/one"});

    EXPECT_EQ(Fetch({"new"}), ExitFetched);

    EXPECT_EQ(Commands(), (TLines{"CAPA", "STAT", "UIDL", "LIST", "RETR 2", "RETR 3", "QUIT"}));
    EXPECT_EQ(OutputLines(out_.str()), (TLines{StoredLine(2), StoredLine(3)}));
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(RecordLines(),
              (TLines{"a1\t2026-12-01T10:00:00Z\t/old/one", RecordLine("b2", "2026-12-17T00:00:00Z", 2),
                      RecordLine("c3", "2026-12-17T00:00:00Z", 3)}));
}

// A message without an id of its own is new every time and never enters the
// record; the rest of the list counts as given.
TEST_F(SeenFetchTest, IdsGivenBadlyOrNotAtAllLeaveMessagesNew) {
    const std::string id70(70, 'z');
    struct TCase {
        const char* what;
        std::string uidl;   // the reply, from its status line
        TLines fetched;     // the messages stored
        bool firstDeleted;  // message 1, in the record, aged out
        TLines recordAfter; // the ids in the record afterwards
        std::string err;
    };
    const TCase cases[] = {
        {"no UIDL",
         "-ERR unknown command\r\n",
         {"1", "2"},
         false,
         {"a1"},
         "varnok-cli: Сервер не сообщает идентификаторы писем: все письма считаются новыми\n"},
        {"one id for two messages", "+OK\r\n1 a1\r\n2 a1\r\n.\r\n", {"1", "2"}, false, {"a1"}, ""},
        {"an id of 70 characters", "+OK\r\n1 a1\r\n2 " + id70 + "\r\n.\r\n", {"2"}, true, {"a1", id70}, ""},
        {"an id of 71 characters", "+OK\r\n1 a1\r\n2 " + id70 + "z\r\n.\r\n", {"2"}, true, {"a1"}, ""},
        {"an id with a blank", "+OK\r\n1 a1\r\n2 b 2\r\n.\r\n", {"2"}, true, {"a1"}, ""},
        {"a message left out", "+OK\r\n1 a1\r\n.\r\n", {"2"}, true, {"a1"}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTempFolder temp;
        mailDir_ = temp.Path() + "/box";
        dataDir_ = temp.Path() + "/data";
        out_.str("");
        err_.str("");
        NewServer().Reply("STAT", "+OK 2 200").Expect("UIDL").Send(c.uidl).Reply("LIST", "-ERR");
        for (const std::string& n : c.fetched)
            Retr(std::stoi(n));
        if (c.firstDeleted)
            server_->Reply("DELE 1", "+OK");
        server_->Reply("QUIT", "+OK");
        Start();
        WriteRecord({"a1\t2026-12-01T10:00:00Z\t/old/one"});

        // Whatever the record has is old enough, but only with an id of its
        // own does a message count as in the record.
        EXPECT_EQ(Fetch({"new", "--keep-days", "0"}), ExitFetched);

        TLines stored, deleted;
        for (const std::string& line : OutputLines(out_.str()))
            (line.find("\tdeleted") != std::string::npos ? deleted : stored)
                .push_back(line.substr(0, line.find('\t')));
        EXPECT_EQ(stored, c.fetched);
        EXPECT_EQ(deleted, c.firstDeleted ? TLines{"1"} : TLines{});
        TLines ids;
        for (const std::string& line : RecordLines())
            ids.push_back(line.substr(0, line.find('\t')));
        EXPECT_EQ(ids, c.recordAfter);
        EXPECT_EQ(err_.str(), c.err);
    }
}

TEST_F(SeenFetchTest, KeepDaysDeletesWhatTheRecordHasHadLongerAndNothingElse) {
    struct TCase {
        const char* keepDays;
        TLines deleted;
    };
    const TCase cases[] = {{"30", {}}, {"14", {"1"}}, {"0", {"1", "2"}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.keepDays);
        out_.str("");
        NewServer().Reply("STAT", "+OK 3 300");
        server_->Expect("UIDL").Send("+OK\r\n1 a1\r\n2 b2\r\n3 c3\r\n.\r\n").Reply("LIST", "-ERR");
        Retr(3);
        for (const std::string& n : c.deleted)
            server_->Reply("DELE " + n, "+OK");
        server_->Reply("QUIT", "+OK");
        Start();
        // 16 and 7 days before the run; message 3 is stored by it.
        WriteRecord({"a1\t2026-12-01T00:00:00Z\t/old/one", "b2\t2026-12-10T00:00:00Z\t/old/two"});

        EXPECT_EQ(Fetch({"new", "--keep-days", c.keepDays}), ExitFetched);

        TLines expected = {StoredLine(3)};
        for (const std::string& n : c.deleted)
            expected.push_back(n + "\tdeleted");
        EXPECT_EQ(OutputLines(out_.str()), expected);
        std::filesystem::remove_all(mailDir_);
    }
}

// Damaged lines are named and left out; the rest of the record is used.
TEST_F(SeenFetchTest, ADamagedRecordLineIsNamedAndTheRestUsed) {
    ThreeMessagesTheLastTwoFetched();
    WriteRecord({"a1\t2026-12-01T10:00:00Z\t/old/one", "b2 without fields", "c3\tyesterday\t/old/three"});

    EXPECT_EQ(Fetch({"new"}), ExitFetched);

    const std::string path = RecordPath();
    EXPECT_EQ(
        OutputLines(err_.str()),
        (TLines{"varnok-cli: Строка 2 файла " + path + " пропущена: нет трёх полей",
                "varnok-cli: Строка 3 файла " + path + " пропущена: время не в виде 2026-12-17T07:15:02Z"}));
    EXPECT_EQ(OutputLines(out_.str()), (TLines{StoredLine(2), StoredLine(3)}));
    // Written again whole: the damaged lines are gone.
    EXPECT_EQ(RecordLines(),
              (TLines{"a1\t2026-12-01T10:00:00Z\t/old/one", RecordLine("b2", "2026-12-17T00:00:00Z", 2),
                      RecordLine("c3", "2026-12-17T00:00:00Z", 3)}));
}

// A list cut off tells nothing: the run stores nothing and leaves the record.
TEST_F(SeenFetchTest, AUidlReplyCutOffEndsTheRun) {
    server_->Reply("STAT", "+OK 3 300");
    server_->Expect("UIDL").Send("+OK\r\n1 a1\r\n2 b").Close();
    Start();
    const TLines before = {"gone\t2026-12-01T10:00:00Z\t/old/gone"};
    WriteRecord(before);

    EXPECT_EQ(Fetch({"new", "--delete", "all"}), ExitNotFetched);

    EXPECT_EQ(out_.str(), "");
    EXPECT_NE(err_.str(), "");
    EXPECT_EQ(RecordLines(), before);
    EXPECT_FALSE(std::filesystem::exists(mailDir_ + "/" + Folder(1)));
}

TEST_F(SeenFetchTest, ListSaysWhichMessagesWereStored) {
    server_->Reply("STAT", "+OK 2 200");
    server_->Expect("UIDL").Send("+OK\r\n1 a1\r\n2 b2\r\n.\r\n");
    for (int n = 1; n <= 2; ++n) {
        const std::string number = std::to_string(n);
        server_->Expect("TOP " + number + " 0").Send("+OK\r\nSubject: s" + number + "\r\n\r\n.\r\n");
        server_->Reply("LIST " + number, "+OK " + number + " 10");
    }
    server_->Reply("QUIT", "+OK");
    Start();
    WriteRecord({"b2\t2026-12-01T10:00:00Z\t/old/two"});
    TLines args = Options("list", {"--verbose"});

    EXPECT_EQ(RunList(ParseCliOptions(args), "p", out_, err_), ExitListed);

    EXPECT_EQ(OutputLines(out_.str()), (TLines{"1\t\t\ts1\t\t10\t\tnew", "2\t\t\ts2\t\t10\t\tstored"}));
    EXPECT_NE(err_.str().find("varnok-cli: Новых писем: 1 из 2\n"), std::string::npos) << err_.str();
    EXPECT_TRUE(server_->WaitDone());
}

// With pipelining the count and the ids go out together, and the first
// headers are asked for before the ids are read: this server answers UIDL
// only once they have come.
TEST_F(SeenFetchTest, ListAsksForTheHeadersWhileTheIdsCome) {
    server_ = std::make_unique<TScriptedPop3Server>();
    server_->SendLine("+OK ready").Reply("CAPA", "-ERR").LoginPipelining("u", "p");
    server_->Expect("STAT").Expect("UIDL").Send("+OK 2 200\r\n");
    for (int n = 1; n <= 2; ++n)
        server_->Expect("TOP " + std::to_string(n) + " 0").Expect("LIST " + std::to_string(n));
    server_->Send("+OK\r\n1 a1\r\n2 b2\r\n.\r\n");
    for (int n = 1; n <= 2; ++n) {
        const std::string number = std::to_string(n);
        server_->Send("+OK\r\nSubject: s" + number + "\r\n\r\n.\r\n+OK " + number + " 10\r\n");
    }
    server_->Reply("QUIT", "+OK");
    Start();
    WriteRecord({"a1\t2026-12-01T10:00:00Z\t/old/one"});

    EXPECT_EQ(RunList(ParseCliOptions(Options("list", {"--timeout", "5"})), "p", out_, err_), ExitListed);

    EXPECT_EQ(OutputLines(out_.str()), (TLines{"1\t\t\ts1\t\t10\t\tstored", "2\t\t\ts2\t\t10\t\tnew"}));
    EXPECT_EQ(err_.str(), "");
    EXPECT_TRUE(server_->WaitDone());
    EXPECT_EQ(server_->Mismatches(), TLines{});
}

// One process at a time: a record in use stops the connect before the
// server is asked for anything, with a message that says why.
TEST_F(SeenFetchTest, ARecordInUseStopsTheConnectWithAMessage) {
    // Nobody listens: a connection would add its own error.
    TRefusingPort refusing;
    port_ = refusing.Port();
    std::filesystem::create_directories(dataDir_ + "/Seen");
    const TSeenRecord other(RecordPath());
    TCliOptions options = ParseCliOptions(Options("list", {}));
    std::ostringstream out, err;
    TTerminalWindows windows(options, "p", out, err);
    TNetworkWait wait;
    TConnectionCommands commands(windows, windows, wait);
    commands.SetMailboxWindow(&windows);
    commands.SetSeenFolder(Utf8ToCp1251(dataDir_));
    commands.SeenLockWaitMs = 200;

    EXPECT_EQ(commands.ConnectAndCount().Outcome, TConnectOutcome::NotCounted);

    EXPECT_EQ(err.str(), "varnok-cli: Список полученных писем " + RecordPath() +
                             " занят другой копией программы: дождитесь её окончания\n");
    EXPECT_FALSE(commands.IdPOP31().IsConnected());
}

} // namespace
} // namespace varnok
