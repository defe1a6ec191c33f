// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// varnok-cli fetch without the program: its options, the message lists, and
// whole runs against a scripted POP3 server (lines, exit status, QUIT).

#include "app/common/SharedValues.h"
#include "cli/CliOptions.h"
#include "cli/FetchProgress.h"
#include "cli/FetchRun.h"
#include "cli/ListCommand.h"
#include "cli/MessageSelection.h"
#include "reception/PartDecoderRegistry.h"
#include "reception/ReceptionTestSupport.h"
#include "support/LoopbackSocket.h"
#include "support/OutputLines.h"
#include "support/ScriptedPop3Server.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

// Tests varnok-cli fetch without the program: how its options and message lists are parsed, how
// the progress line is drawn, and whole runs against a scripted POP3 server. The FetchRunTest
// fixture scripts the greeting, a refused CAPA and the login in SetUp, and each test then adds its
// own exchanges. Run starts the server, adds the host, port, user and mail folder in front of the
// test's arguments, and calls RunFetch with the password "p". Each run is checked on four things:
// the report lines on standard output, the one error line on standard error, the exit status, and
// the commands the server received, in order.
TEST(FetchOptionsTest, ReadsTheFetchCommandAndItsOptions) {
    // The values come both as separate arguments and with "=", and the trailing "1,4" is taken as
    // the fetch list rather than as an option's value.
    TCliOptions o = ParseCliOptions(
        {"fetch", "--host", "h", "--user", "u", "--mail-dir", "mail", "--headers", "--delete=2-3", "1,4"});
    EXPECT_EQ(o.Command, "fetch");
    EXPECT_EQ(o.MailDir, "mail");
    EXPECT_TRUE(o.SaveHeaders);
    EXPECT_FALSE(o.SaveOriginal);
    EXPECT_EQ(o.DeleteList, "2-3");
    EXPECT_EQ(o.FetchList, "1,4");

    // Defaults when only the mail folder is given: every message is fetched, none is deleted, a
    // message may be up to 2 GiB, and a message with no listed size up to 64 MiB.
    o = ParseCliOptions({"fetch", "--host", "h", "--user", "u", "--mail-dir=m"});
    EXPECT_EQ(o.FetchList, "all");
    EXPECT_EQ(o.DeleteList, "");
    EXPECT_FALSE(o.SaveHeaders);
    EXPECT_FALSE(o.SaveOriginal);
    EXPECT_EQ(o.MaxMessageSize, int64_t{2} << 30);
    EXPECT_EQ(o.UnsizedMessageSize, int64_t{64} << 20);

    EXPECT_FALSE(o.SaveUtf8);

    // Each on its own.
    o = ParseCliOptions({"fetch", "--host", "h", "--user", "u", "--mail-dir=m", "--original"});
    EXPECT_TRUE(o.SaveOriginal);
    EXPECT_FALSE(o.SaveHeaders);
    EXPECT_FALSE(o.SaveUtf8);
    o = ParseCliOptions({"fetch", "--host", "h", "--user", "u", "--mail-dir=m", "--utf8"});
    EXPECT_TRUE(o.SaveUtf8);
    EXPECT_FALSE(o.SaveOriginal || o.SaveHeaders);

    // The suffixes count in powers of 1024, so "64k" gives 65536 and "3G" gives 3221225472, which
    // needs int64_t.
    const struct {
        const char* value;
        int64_t bytes;
    } sizes[] = {{"1000", 1000}, {"64k", 64 << 10}, {"100M", int64_t{100} << 20}, {"3G", int64_t{3} << 30}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.value);
        o = ParseCliOptions(
            {"fetch", "--host", "h", "--user", "u", "--mail-dir=m", "--max-message-size", size.value});
        EXPECT_EQ(o.MaxMessageSize, size.bytes);
        // A message without a listed size may take as much.
        EXPECT_EQ(o.UnsizedMessageSize, size.bytes);
    }
}

// highest is the largest number the text names, and it is 0 for "all"; rows marks the messages
// chosen in a mailbox of five. Duplicates and overlaps, as in "5,1-2,2", select each message once.
TEST(MessageSelectionTest, NumbersAndRanges) {
    struct TCase {
        const char* text;
        int highest;
        std::vector<bool> rows; // of a mailbox of five
    };
    const TCase cases[] = {
        {"all", 0, {true, true, true, true, true}},     {"1,3", 3, {true, false, true, false, false}},
        {"2-4", 4, {false, true, true, true, false}},   {"5,1-2,2", 5, {true, true, false, false, true}},
        {"3-3", 3, {false, false, true, false, false}},
    };
    for (const TCase& c : cases) {
        const TMessageSelection s = TMessageSelection::Parse(c.text);
        EXPECT_EQ(s.HighestNumber(), c.highest) << c.text;
        EXPECT_EQ(s.Rows(5), c.rows) << c.text;
    }
    // A selection made without Parse chooses no message.
    EXPECT_EQ(TMessageSelection().Rows(3), (std::vector<bool>{false, false, false}));
}

TEST(MessageSelectionTest, RefusesWhatIsNoList) {
    // Each of these throws invalid_argument: an empty text, zero, stray commas, open or reversed
    // ranges, other separators, the uppercase word, spaces, a number too large for int, and a
    // sign.
    for (const char* text :
         {"", "0", "1,", ",1", "a", "1-", "-2", "3-1", "1;2", "ALL", "1 ,2", "99999999999", "+1"}) {
        EXPECT_THROW(TMessageSelection::Parse(text), std::invalid_argument) << text;
    }
}

// The progress line: only where asked for (a terminal), drawn from the
// fetch's report, and erased before other text.
TEST(FetchProgressTest, DrawsTheReportOnlyWhenEnabled) {
    // 3 MiB received in 2000 ms is drawn as "3.0 МБ" at "1.5 МБ/с"; the second Show, with zero
    // elapsed time, prints a speed of 0.0.
    TMessageProgress report;
    report.Ordinal = 2;
    report.Total = 3;
    report.AllReceived = 3 * 1024 * 1024;
    report.Elapsed = std::chrono::milliseconds(2000);

    std::ostringstream quiet;
    TFetchProgress off(quiet, false);
    off.Show(report);
    off.Clear();
    EXPECT_EQ(quiet.str(), "");

    std::ostringstream err;
    TFetchProgress on(err, true);
    on.Clear(); // nothing drawn yet: nothing to erase
    on.Show(report);
    report.Elapsed = {};
    report.AllReceived = 0;
    on.Show(report);
    on.Clear();
    // Every draw begins with a carriage return and an erase to the end of the line, so it
    // overwrites the line before it. The final Clear writes only that erase.
    EXPECT_EQ(err.str(), "\r\033[Kписьмо 2 из 3, получено 3.0 МБ, 1.5 МБ/с"
                         "\r\033[Kписьмо 2 из 3, получено 0.0 МБ, 0.0 МБ/с\r\033[K");
}

class FetchRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterMessageDecoders();
        savedCwd_ = std::filesystem::current_path();
        mailDir_ = temp_.Path() + "/box";
        // Every test's script starts after this greeting and login, so a test only adds what
        // follows.
        server_.SendLine("+OK ready").Reply("CAPA", "-ERR").Login("u", "p");
    }
    // The fetch can change the current folder, and the next test must not start inside this test's
    // folder.
    void TearDown() override { std::filesystem::current_path(savedCwd_); }

    void Retr(int n, const std::string& message) {
        server_.Expect("RETR " + std::to_string(n)).Send("+OK\r\n" + test::DotStuffed(message));
    }

    int Run(TLines args) {
        server_.Start();
        TLines all = {"fetch",  "--host", "127.0.0.1",  "--port", std::to_string(server_.Port()),
                      "--user", "u",      "--mail-dir", mailDir_};
        all.insert(all.end(), args.begin(), args.end());
        // The false turns the progress line off, so err_ holds only error text; the progress test
        // passes true to get the line.
        const int status = RunFetch(ParseCliOptions(all), "p", out_, err_, false);
        EXPECT_TRUE(server_.WaitDone());
        EXPECT_EQ(server_.Mismatches(), TLines{});
        return status;
    }
    TLines Commands() const {
        // The first three received commands belong to the opening and login scripted in SetUp, so
        // each test compares only the commands after them.
        TLines commands = server_.Received();
        commands.erase(commands.begin(), commands.begin() + 3);
        return commands;
    }

    TTempFolder temp_;
    std::string mailDir_;
    std::filesystem::path savedCwd_;
    TScriptedPop3Server server_;
    std::ostringstream out_, err_;
};

TEST_F(FetchRunTest, StoresRequestedMessagesAndDeletesThenQuits) {
    // The fetch list "1,3-4" asks for three messages, and the delete list "2-4" includes message
    // 2, which is never fetched.
    server_.Reply("STAT", "+OK 4 400");
    server_.Expect("LIST").Send("+OK\r\n1 30\r\n2 40\r\n3 50\r\n4 60\r\n.\r\n");
    Retr(1, "From: a\r\nSubject: one\r\n\r\nx\r\n");
    server_.Reply("RETR 3", "-ERR gone");
    // The Subject holds an escape sequence and a bell; in the stored name both control bytes
    // become '~'.
    Retr(4, "From: a\r\nSubject: =?utf-8?Q?\x1b]0;t\x07_four?=\r\n\r\ny\r\n");
    server_.Reply("DELE 2", "+OK").Reply("DELE 4", "+OK").Reply("QUIT", "+OK bye");
    // The refused RETR 3 alone makes the run end with ExitNotFetched, although the other messages
    // are stored.
    EXPECT_EQ(Run({"--headers", "--delete", "2-4", "1,3-4"}), ExitNotFetched);
    EXPECT_EQ(Commands(),
              (TLines{"CAPA", "STAT", "LIST", "RETR 1", "RETR 3", "RETR 4", "DELE 2", "DELE 4", "QUIT"}));
    EXPECT_EQ(OutputLines(out_.str()),
              (TLines{"1\tstored\t_OT_a_O_one_DATE_\tHeaders.txt\tBody.txt", "3\trefused",
                      "4\tstored\t_OT_a_O_~]0;t~ four_DATE_\tHeaders.txt\tBody.txt", "2\tdeleted",
                      "3\tkept\tсервер не выдал письмо", "4\tdeleted"}));
    EXPECT_TRUE(std::filesystem::exists(mailDir_ + "/_OT_a_O_one_DATE_/Body.txt"));
    // The sender's escape sequence is no part of the name on disk, which the
    // report prints as it is.
    EXPECT_TRUE(std::filesystem::exists(mailDir_ + "/_OT_a_O_~]0;t~ four_DATE_/Body.txt"));
}

// One report feeds the line: redrawn at most ten times a second of the
// fetch's clock however many messages start, and it counts the bytes as they
// come. The clock moves 5 ms each time the fetch reads it.
TEST_F(FetchRunTest, ProgressLineFollowsTheBytesAtMostTenTimesASecond) {
    // Each message is about 101 KB (1300 lines of 78 bytes plus the header), so the 40 messages
    // come to roughly 3.9 MiB.
    constexpr int kMessages = 40;
    std::string message = "From: a\r\nSubject: s\r\n\r\n";
    for (int line = 0; line < 1300; ++line)
        message += std::string(76, 'x') + "\r\n";
    server_.Reply("STAT", "+OK 40 4000000");
    std::string list = "+OK\r\n";
    for (int n = 1; n <= kMessages; ++n)
        list += std::to_string(n) + " " + std::to_string(message.size()) + "\r\n";
    server_.Expect("LIST").Send(list + ".\r\n");
    for (int n = 1; n <= kMessages; ++n)
        Retr(n, message);
    server_.Reply("QUIT", "+OK bye");
    server_.Start();
    int64_t reads = 0;
    const auto start = std::chrono::steady_clock::time_point{};
    // A fake clock: every call moves it on by 5 ms, and reads counts the calls, so the time the
    // fetch saw can be worked out afterwards.
    const auto now = [&] { return start + std::chrono::milliseconds(5 * reads++); };
    const TLines args = {"fetch",  "--host", "127.0.0.1",  "--port", std::to_string(server_.Port()),
                         "--user", "u",      "--mail-dir", mailDir_, "all"};
    EXPECT_EQ(RunFetch(ParseCliOptions(args), "p", out_, err_, true, now), ExitFetched);
    EXPECT_TRUE(server_.WaitDone());

    std::vector<double> megabytes;
    std::vector<int> ordinals;
    const std::string text = err_.str();
    // Each draw of the line is parsed for its ordinal, its total and its received megabytes.
    for (size_t at = text.find("письмо"); at != std::string::npos; at = text.find("письмо", at + 1)) {
        int ordinal = 0, total = 0;
        double mb = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "письмо %d из %d, получено %lf", &ordinal, &total, &mb), 3);
        EXPECT_EQ(total, kMessages);
        ordinals.push_back(ordinal);
        megabytes.push_back(mb);
    }
    const int64_t elapsedMs = 5 * reads;
    ASSERT_GE(megabytes.size(), 3u) << text;
    // If draws are limited to one per 100 ms, a run that read 2000 ms from its clock can draw at
    // most 21 lines, counting the first.
    EXPECT_LE(static_cast<int64_t>(megabytes.size()), 1 + elapsedMs / 100) << text;
    EXPECT_TRUE(std::is_sorted(megabytes.begin(), megabytes.end())) << text;
    EXPECT_TRUE(std::is_sorted(ordinals.begin(), ordinals.end())) << text;
    const double allMegabytes = kMessages * static_cast<double>(message.size()) / (1024 * 1024);
    // The last draw may come before the final bytes arrive, so it is only required to show at
    // least half of the total, and at most the total plus rounding.
    EXPECT_GE(megabytes.back(), allMegabytes / 2) << text;
    EXPECT_LE(megabytes.back(), allMegabytes + 0.1) << text;
    // The progress line is erased when the run ends.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
}

TEST_F(FetchRunTest, EverythingDoneExitsZero) {
    server_.Reply("STAT", "+OK 2 200");
    // A server that gives no sizes: each message is bounded by the largest
    // the run takes.
    server_.Reply("LIST", "-ERR not now");
    Retr(1, "From: a\r\nSubject: one\r\n\r\nx\r\n");
    Retr(2, "From: a\r\nSubject: two\r\n\r\ny\r\n");
    server_.Reply("DELE 1", "+OK").Reply("DELE 2", "+OK").Reply("QUIT", "+OK bye");
    // With "--delete all", both messages are fetched and deleted even without listed sizes, and
    // nothing is written to standard error.
    EXPECT_EQ(Run({"--delete", "all"}), ExitFetched);
    EXPECT_EQ(Commands(), (TLines{"CAPA", "STAT", "LIST", "RETR 1", "RETR 2", "DELE 1", "DELE 2", "QUIT"}));
    EXPECT_EQ(err_.str(), "");
}

// --original: the window's "Сохранять исходное письмо", listed first of the
// message's files.
TEST_F(FetchRunTest, OriginalStoresTheMessageAsSent) {
    // The body has lines that start with a dot; message.eml must hold these bytes exactly, with
    // the dot-stuffing used on the wire undone.
    const std::string message = "From: a\r\nSubject: one\r\n\r\n.x\r\n..\r\n";
    server_.Reply("STAT", "+OK 1 100");
    server_.Expect("LIST").Send("+OK\r\n1 " + std::to_string(message.size()) + "\r\n.\r\n");
    Retr(1, message);
    server_.Reply("QUIT", "+OK bye");
    EXPECT_EQ(Run({"--original", "--headers"}), ExitFetched);
    // message.eml comes before Headers.txt and Body.txt in the report.
    EXPECT_EQ(OutputLines(out_.str()),
              TLines{"1\tstored\t_OT_a_O_one_DATE_\tmessage.eml\tHeaders.txt\tBody.txt"});
    EXPECT_EQ(test::ReadBytes(mailDir_ + "/_OT_a_O_one_DATE_/message.eml"), message);
}

TEST_F(FetchRunTest, NumbersBeyondTheCountAreAUsageError) {
    server_.Reply("STAT", "+OK 2 200").Reply("QUIT", "+OK");
    // STAT reports 2 messages, so the 3 in the delete list is a usage error. The run then sends
    // QUIT without any LIST or RETR and prints no report line.
    EXPECT_EQ(Run({"--delete", "3", "1"}), ExitUsage);
    EXPECT_EQ(Commands(), (TLines{"CAPA", "STAT", "QUIT"}));
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "varnok-cli: в ящике 2 писем, письма 3 нет\n");
}

TEST_F(FetchRunTest, EmptyMailbox) {
    // An empty mailbox counts as success, and the run still writes a note to standard error.
    server_.Reply("STAT", "+OK 0 0").Reply("QUIT", "+OK");
    EXPECT_EQ(Run({}), ExitFetched);
    EXPECT_EQ(Commands(), (TLines{"CAPA", "STAT", "QUIT"}));
    EXPECT_EQ(err_.str(), "varnok-cli: Нет почты\n");
}

// The deletions take effect only when the server confirms QUIT.
TEST_F(FetchRunTest, UnconfirmedQuitIsAFailure) {
    server_.Reply("STAT", "+OK 1 100");
    server_.Expect("LIST").Send("+OK\r\n1 26\r\n.\r\n");
    Retr(1, "From: a\r\nSubject: one\r\n\r\nx\r\n");
    // Every DELE is answered +OK, but the failed QUIT means nothing was removed. The run fails and
    // prints the server's text without its "-ERR ".
    server_.Reply("DELE 1", "+OK").Reply("QUIT", "-ERR some deleted messages not removed");
    EXPECT_EQ(Run({"--delete", "1"}), ExitNotFetched);
    EXPECT_EQ(OutputLines(out_.str()), (TLines{"1\tstored\t_OT_a_O_one_DATE_\tBody.txt", "1\tdeleted"}));
    EXPECT_EQ(err_.str(), "varnok-cli: some deleted messages not removed\n");
}

// A mail folder that cannot be made or written is named before anything
// goes to the server (the port refuses: a connection would add its own
// error), with the system's reason.
TEST(FetchRunFolderTest, AMailFolderThatCannotTakeFilesEndsTheRunBeforeItConnects) {
    TTempFolder temp;
    // A plain file stands where a folder is expected, so neither the file path itself nor a folder
    // inside it can be created.
    std::ofstream(temp.Path() + "/file") << "not a folder";
    const std::string readOnly = temp.Path() + "/read-only";
    std::filesystem::create_directory(readOnly);
    std::filesystem::permissions(readOnly,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Permissions do not hold back root; a file system it may not write to does.
    const std::string unwritable = ::geteuid() == 0 ? "/sys" : readOnly;
    struct TCase {
        std::string dir;
        std::string message; // the start of the one line on standard error
    };
    const std::vector<TCase> cases = {
        {temp.Path() + "/file/box", "varnok-cli: не могу создать папку " + temp.Path() + "/file/box: "},
        {temp.Path() + "/file", "varnok-cli: не могу создать папку " + temp.Path() + "/file: "},
        {unwritable, "varnok-cli: в папку " + unwritable + " нельзя записывать: "},
    };
    // Connecting to this port is refused. If the run got as far as connecting, a second error line
    // would appear, and the one-line check below would catch it.
    TRefusingPort refusing;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.dir);
        std::ostringstream out, err;
        const TLines args = {"fetch",  "--host", "127.0.0.1",  "--port", std::to_string(refusing.Port()),
                             "--user", "u",      "--mail-dir", c.dir,    "--timeout",
                             "2",      "1"};
        EXPECT_EQ(RunFetch(ParseCliOptions(args), "p", out, err, false), ExitNotFetched);
        EXPECT_EQ(out.str(), "");
        const std::string text = err.str();
        EXPECT_EQ(text.substr(0, c.message.size()), c.message);
        // After the fixed prefix there must be more text, namely the system's reason, before the
        // newline.
        EXPECT_GT(text.size(), c.message.size() + 1) << "no reason";
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
    // The read-only folder must stay empty, so the check for a writable folder leaves nothing
    // behind in it.
    EXPECT_TRUE(std::filesystem::is_empty(readOnly));
    // Owner permissions are restored so the temporary folder can be removed.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
}

// The sizes LIST gave, and --max-message-size, bound each message's reply;
// a reply past its bound ends the run, and nothing is deleted.
TEST_F(FetchRunTest, MessageLargerThanItsBoundEndsTheRun) {
    server_.Reply("STAT", "+OK 2 200");
    // The malformed line and the entry for message 9 are ignored. Message 2's listed size of 26
    // bounds its reply, and the reply of more than 300 bytes goes past that bound.
    server_.Expect("LIST").Send("+OK\r\n1 26\r\n2 26\r\nnot a size line\r\n9 9\r\n.\r\n");
    Retr(1, "From: a\r\nSubject: one\r\n\r\nx\r\n");
    server_.Expect("RETR 2").Send("+OK\r\nFrom: b\r\nSubject: two\r\n\r\n" + std::string(300, 'y') + "\r\n");
    EXPECT_EQ(Run({"--delete", "all", "--max-message-size", "200"}), ExitNotFetched);
    // After the failed message, the run sends no DELE and no QUIT.
    EXPECT_EQ(Commands(), (TLines{"CAPA", "STAT", "LIST", "RETR 1", "RETR 2"}));
    EXPECT_EQ(OutputLines(out_.str()), (TLines{"1\tstored\t_OT_a_O_one_DATE_\tBody.txt",
                                               "2\tfailed\tПисьмо больше, чем сообщил сервер"}));
}

// A message truly larger than --max-message-size, as LIST said, is skipped
// before RETR and left on the server; the messages after it are fetched, and
// the run says something was not done.
TEST_F(FetchRunTest, MessageListedOverTheMaximumIsSkipped) {
    server_.Reply("STAT", "+OK 3 20000200");
    // Message 1 is listed at 20000000 bytes, above 10M (10485760), so it is skipped. Message 3 is
    // listed at exactly 10485760 and is still fetched, so a size equal to the maximum is allowed.
    server_.Expect("LIST").Send("+OK\r\n1 20000000\r\n2 26\r\n3 10485760\r\n.\r\n");
    Retr(2, "From: b\r\nSubject: two\r\n\r\nx\r\n");
    Retr(3, "From: c\r\nSubject: three\r\n\r\ny\r\n");
    server_.Reply("DELE 2", "+OK").Reply("DELE 3", "+OK").Reply("QUIT", "+OK bye");
    EXPECT_EQ(Run({"--delete", "all", "--max-message-size", "10M"}), ExitNotFetched);
    EXPECT_EQ(Commands(), (TLines{"CAPA", "STAT", "LIST", "RETR 2", "RETR 3", "DELE 2", "DELE 3", "QUIT"}));
    EXPECT_EQ(OutputLines(out_.str()),
              (TLines{"1\tskipped\tбольше --max-message-size", "2\tstored\t_OT_b_O_two_DATE_\tBody.txt",
                      "3\tstored\t_OT_c_O_three_DATE_\tBody.txt",
                      "1\tkept\tписьмо больше наибольшего размера письма", "2\tdeleted", "3\tdeleted"}));
}

TEST_F(FetchRunTest, FailureEndsTheRunWithItsLine) {
    server_.Reply("STAT", "+OK 2 200");
    server_.Expect("LIST").Send("+OK\r\n1 100\r\n2 100\r\n.\r\n");
    // The connection closes partway through the message, after its first header line.
    server_.Expect("RETR 1").Send("+OK\r\nFrom: a\r\n").Close();
    // Message 2 is never fetched, so "--delete 2" has no effect and no DELE is sent.
    EXPECT_EQ(Run({"--delete", "2"}), ExitNotFetched);
    EXPECT_EQ(OutputLines(out_.str()), TLines{"1\tfailed\tConnection Closed Gracefully."});
    EXPECT_EQ(err_.str(), "varnok-cli: Connection Closed Gracefully.\n");
}

// A message with a file that cannot be written is reported not stored,
// never "stored": no folder of it is left, it stays on the server, and the
// run says something was not done.
TEST_F(FetchRunTest, MessageWithAFileNotWrittenIsNotStored) {
    server_.Reply("STAT", "+OK 2 200");
    server_.Expect("LIST").Send("+OK\r\n1 100\r\n2 100\r\n.\r\n");
    // The attachment's file name ".." cannot be written as a file, so message 1 cannot be stored
    // whole.
    Retr(1, "From: a\r\nSubject: one\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
            "--b\r\nContent-Type: text/plain\r\n\r\ntext\r\n"
            "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=\"..\"\r\n\r\nYWJj\r\n--b--\r\n");
    Retr(2, "From: b\r\nSubject: two\r\n\r\nx\r\n");
    server_.Reply("DELE 2", "+OK").Reply("QUIT", "+OK bye");
    EXPECT_EQ(Run({"--delete", "all"}), ExitNotFetched);
    EXPECT_EQ(Commands(), (TLines{"CAPA", "STAT", "LIST", "RETR 1", "RETR 2", "DELE 2", "QUIT"}));
    const TLines lines = OutputLines(out_.str());
    ASSERT_EQ(lines.size(), 4u) << out_.str();
    // The failing path is inside a ".varnok-" working folder under the mail folder, not inside the
    // message's final folder.
    const std::string notWritten = "1\tnot-stored\tНЕ записал файл " + mailDir_ + "/.varnok-";
    EXPECT_EQ(lines[0].rfind(notWritten, 0), 0u) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("/..")) << lines[0];
    EXPECT_EQ(lines[1], "2\tstored\t_OT_b_O_two_DATE_\tBody.txt");
    // Kept for the same reason.
    EXPECT_EQ(lines[2], "1\tkept\t" + lines[0].substr(std::string("1\tnot-stored\t").size()));
    EXPECT_EQ(lines[3], "2\tdeleted");
    // Only message 2's folder remains; the working folder of the message that was not stored is
    // gone.
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(mailDir_))
        folders.push_back(entry.path().filename().string());
    EXPECT_EQ(folders, TLines{"_OT_b_O_two_DATE_"});
}

} // namespace
} // namespace varnok
