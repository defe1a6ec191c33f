// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Every reply ends, in time and in space: a server whose TOP or RETR reply
// never ends, or ends far beyond what the message may take, once held the
// client for ever and filled the disk with the message's temporary files.

#include "platform/Cp1251.h"
#include "pop3/Pop3Client.h"
#include "reception/ReceptionLimits.h"
#include "reception/ReceptionTestSupport.h"
#include "support/PeakMemory.h"
#include "support/ScriptedPop3Server.h"
#include "support/ScriptedPop3Session.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

constexpr int64_t MB = int64_t{1} << 20;
// What a stream sends at most: far more than any bound below lets a client
// read, so a stream that runs out shows a client that never gave up.
constexpr size_t StreamCap = size_t{512} << 20;
// The memory a reception may take on top of what the process held before.
constexpr size_t MemoryAllowed = size_t{100} << 20;

const std::string LongText(16000, 'a');

std::string TooLargeText() {
    return Utf8ToCp1251("Письмо больше, чем сообщил сервер");
}

const std::string TopTailText =
    Utf8ToCp1251("Ответ на TOP длиннее заголовка письма больше чем на 4096 байт.");

// The limit's error a retrieval ended with; "" when it ended without one.
std::string RetrieveFailure(TIdPOP3& pop, bool top, TIdMessage& message, int64_t expectedSize = -1) {
    try {
        if (top)
            pop.RetrieveMsgHeader(1, message);
        else
            pop.RetrieveMsg(1, message, expectedSize);
    } catch (const EIdMessageLimitExceeded& e) {
        return e.Message();
    }
    return {};
}

// Each reply streams without end: the client gives up by itself, with the
// error of the limit that fired, closes the connection (what is left of the
// reply cannot be told from the next one) and leaves no temporary file. A
// limit that fires in a header drops as much again of the rest first.
TEST(EndlessReply, EndsByItselfWithTheErrorOfItsLimit) {
    RegisterMessageDecoders();
    const std::string attachmentHead =
        "Subject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
        "Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=a.bin\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n";
    struct TCase {
        const char* what;
        bool top;           // TOP 1 0, else RETR 1
        std::string head;   // after "+OK", once
        std::string chunk;  // then again and again
        int64_t maxMessage; // the client's MaxMessageSize
        std::string error;
    };
    const TCase cases[] = {
        {"TOP: a header without end", true, "", "X: " + LongText + "\r\n", TIdPOP3::DefaultMaxMessageSize,
         Utf8ToCp1251("Заголовок письма больше 16 МБ.")},
        {"TOP: a field folded without end", true, "Subject: s\r\nX: a\r\n", " " + LongText + "\r\n",
         TIdPOP3::DefaultMaxMessageSize, Utf8ToCp1251("Поле заголовка больше 1 МБ.")},
        {"TOP: blank lines without end after the header", true, "Subject: s\r\n\r\n", "\r\n",
         TIdPOP3::DefaultMaxMessageSize, TopTailText},
        {"RETR: a header without end", false, "", "X: " + LongText + "\r\n", TIdPOP3::DefaultMaxMessageSize,
         Utf8ToCp1251("Заголовок письма больше 16 МБ.")},
        {"RETR: a field folded without end", false, "Subject: s\r\nX: a\r\n", " " + LongText + "\r\n",
         TIdPOP3::DefaultMaxMessageSize, Utf8ToCp1251("Поле заголовка больше 1 МБ.")},
        {"RETR: a body without end", false, "Subject: s\r\n\r\n", "a line of a body that never ends\r\n",
         2 * MB, TooLargeText()},
        // Empty lines cost memory beyond their size: the Body goes to a file.
        {"RETR: blank lines without end", false, "Subject: s\r\n\r\n", "\r\n", 2 * MB, TooLargeText()},
        {"RETR: a base64 attachment without end", false, attachmentHead,
         test::Base64Lines(std::string(57, 'z')), 2 * MB, TooLargeText()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTmpdirFolder temp;
        TScriptedPop3Session session(10000);
        session.pop.MaxMessageSize = c.maxMessage;
        session.Login()
            .Expect(c.top ? "TOP 1 0" : "RETR 1")
            .Send("+OK\r\n" + c.head)
            .Stream(c.chunk, StreamCap);
        session.Open();
        ASSERT_TRUE(ResetPeakMemory());
        const size_t before = ResidentMemory();
        TIdMessage message;

        EXPECT_EQ(RetrieveFailure(session.pop, c.top, message), c.error);

        EXPECT_LT(PeakMemory() - before, MemoryAllowed);
        EXPECT_FALSE(session.pop.IsConnected());
        EXPECT_EQ(temp.Files(), TLines{}) << "no file of the message is left";
        ASSERT_TRUE(session.server.WaitDone());
        EXPECT_TRUE(session.server.StreamCutOff()) << "the client gave up by itself";
        EXPECT_EQ(session.server.Mismatches(), TLines{});
    }
}

// The rest after a limit trickles in, each line well within the read time
// limit: it is given up within one read time limit all the same, though it
// would end in a while, so that a server cannot hold the client line by line.
TEST(EndlessReply, ARestThatTricklesIsGivenUpWithinTheReadTimeLimit) {
    std::string header;
    for (int i = 0; i <= MaxHeaderLines; ++i)
        header += "X-L: " + std::to_string(i) + "\r\n";
    // Five seconds of a line each 25 ms, then the end and a NOOP in step: a
    // client that waited for it would still be connected afterwards.
    TScriptedPop3Session session(500);
    session.Login()
        .Expect("TOP 1 0")
        .Send("+OK\r\n" + header)
        .Stream("X: more\r\n", 200 * 9, 25)
        .Send(".\r\n")
        .Reply("NOOP", "+OK");
    session.Open();
    TIdMessage message;

    EXPECT_EQ(RetrieveFailure(session.pop, true, message),
              Utf8ToCp1251("Заголовок письма длиннее 100000 строк."));

    EXPECT_FALSE(session.pop.IsConnected());
    ASSERT_TRUE(session.server.WaitDone());
    EXPECT_TRUE(session.server.StreamCutOff());
}

// Replies the client reads only to drop them, or to keep a few lines of
// them, end too: a RETR sent ahead whose message is no longer wanted, the
// rest of a TOP reply a failure broke off, a capability list, each within
// what its command may give.
TEST(EndlessReply, RepliesReadOnlyInPartEndByThemselves) {
    const std::string overLong(20000, 'h');
    struct TCase {
        const char* what;
        std::function<void(TScriptedPop3Session&)> script; // the server's, greeting and all
        std::function<void(TIdPOP3&)> run;                 // the client's, from the login on
    };
    const TCase cases[] = {
        {"a RETR sent ahead, dropped for the next command",
         [](TScriptedPop3Session& s) {
             s.LoginPipelining()
                 .Expect("RETR 1")
                 .Send("+OK\r\nSubject: s\r\n\r\n")
                 .Stream("body\r\n", StreamCap);
         },
         [](TIdPOP3& pop) {
             pop.OpenSession();
             pop.SendRetrAhead(1);
             EXPECT_THROW(pop.SendCommand("NOOP", TIdPOP3::ReplyOk), EIdReadLimitExceeded);
         }},
        {"the rest of a TOP reply after an over-long line",
         [&](TScriptedPop3Session& s) {
             s.LoginPipelining().Expect("TOP 1 0").Expect("LIST 1").Send("+OK\r\nSubject: s\r\n" + overLong +
                                                                         "\r\n");
             s.server.Stream("X: " + LongText + "\r\n", StreamCap);
         },
         [](TIdPOP3& pop) {
             pop.OpenSession();
             pop.SendTopAhead(1);
             pop.SendListAhead(1);
             TIdMessage message;
             EXPECT_THROW(pop.RetrieveMsgHeader(1, message), EIdReadLnMaxLineLengthExceeded);
             pop.DropPendingReplies();
         }},
        {"a capability list without end",
         [](TScriptedPop3Session& s) {
             s.server.SendLine("+OK ready").Reply("USER u", "+OK").Reply("PASS p", "+OK");
             s.server.Reply("CAPA", "+OK").Stream("X-CAPABILITY\r\n", StreamCap);
         },
         [](TIdPOP3& pop) { EXPECT_THROW(pop.OpenSession(), EIdReadLimitExceeded); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedPop3Session session(10000);
        session.pop.MaxMessageSize = 2 * MB;
        c.script(session);
        session.server.Start();

        c.run(session.pop);

        EXPECT_FALSE(session.pop.IsConnected());
        EXPECT_EQ(session.pop.RepliesPending(), 0u);
        ASSERT_TRUE(session.server.WaitDone());
        EXPECT_TRUE(session.server.StreamCutOff());
    }
}

// TOP n 0 wants the header block and nothing of the body: what comes after
// the empty line that ends the header block is dropped, up to
// MaxTopTailBytes; more fails, after the rest up to "." (as much again at
// most) has been dropped.
TEST(TopReply, LinesAfterTheHeaderBlockAreDroppedWithinTheAllowance) {
    // Lines of `bytes` in all, CR LF counted, none longer than 1000.
    const auto tail = [](size_t bytes) {
        std::string lines;
        while (bytes > 0) {
            const size_t n = std::min<size_t>(bytes, 1000);
            lines += std::string(n - 2, 'b') + "\r\n";
            bytes -= n;
        }
        return lines;
    };
    const size_t allowed = TIdPOP3::MaxTopTailBytes;
    struct TCase {
        const char* what;
        std::string reply; // after "+OK"
        TLines headers;    // when received
        std::string error;
        bool inStep;
    };
    const TCase cases[] = {
        {"the header block and its empty line", "Subject: s\r\n\r\n.\r\n", {"Subject: s"}, "", true},
        {"a header block without its empty line", "Subject: s\r\n.\r\n", {"Subject: s"}, "", true},
        {"body lines the server sent anyway",
         "Subject: s\r\n\r\nDate: body\r\n\r\n.\r\n",
         {"Subject: s"},
         "",
         true},
        {"an empty line first ends an empty header block", "\r\nSubject: body\r\n.\r\n", {}, "", true},
        {"a tail at the allowance", "Subject: s\r\n\r\n" + tail(allowed) + ".\r\n", {"Subject: s"}, "", true},
        {"a byte more", "Subject: s\r\n\r\n" + tail(allowed + 1) + ".\r\n", {}, TopTailText, true},
        {"a rest of as much again, \".\" included",
         "Subject: s\r\n\r\n" + tail(allowed + 1) + tail(allowed - 3) + ".\r\n",
         {},
         TopTailText,
         true},
        {"a rest of a byte more",
         "Subject: s\r\n\r\n" + tail(allowed + 1) + tail(allowed - 2) + ".\r\n",
         {},
         TopTailText,
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedPop3Session session;
        session.Login().Expect("TOP 1 0").Send("+OK\r\n" + c.reply).Reply("NOOP", "+OK");
        session.Open();
        TIdMessage message;

        EXPECT_EQ(RetrieveFailure(session.pop, true, message), c.error);

        if (c.error.empty()) {
            EXPECT_EQ(message.Headers().Lines(), c.headers);
        }
        EXPECT_EQ(session.pop.IsConnected(), c.inStep);
        if (c.inStep) {
            EXPECT_EQ(session.pop.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
        }
        session.pop.CloseSession();
        EXPECT_TRUE(session.server.WaitDone());
    }
}

// The bound for the size LIST gave, with the program's constants: twice the
// size and 1 MB more, at least 64 MB, at most 2 GB; 64 MB for a message of
// unknown size. With the copy as received the reply takes half of it (the
// copy the other half), but never less than the listed size and 1 MB.
TEST(RetrSizeBound, FollowsTheListedSize) {
    TIdPOP3 pop;
    const struct {
        int64_t listed;
        uint64_t bound;
        uint64_t withCopy;
    } cases[] = {
        {-1, uint64_t{64} << 20, uint64_t{32} << 20},
        {0, uint64_t{64} << 20, uint64_t{32} << 20},
        {63 * MB / 2 - 1, uint64_t{64} << 20, (uint64_t{65} << 20) / 2 - 1},
        {63 * MB / 2 + 1, (uint64_t{64} << 20) + 2, (uint64_t{65} << 20) / 2 + 1},
        {40 * MB, uint64_t{81} << 20, uint64_t{41} << 20},
        {2047 * MB / 2 - 1, (uint64_t{2} << 30) - 2, (uint64_t{2049} << 20) / 2 - 1},
        {2047 * MB / 2 + 1, uint64_t{2} << 30, (uint64_t{2049} << 20) / 2 + 1},
        {INT64_MAX, uint64_t{2} << 30, uint64_t{2} << 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        EXPECT_EQ(pop.RetrSizeBound(c.listed), c.bound);
        EXPECT_EQ(pop.RetrSizeBound(c.listed, true), c.withCopy);
    }
    // A larger maximum (--max-message-size) is what a message of unknown
    // size may take, too.
    pop.MaxMessageSize = pop.UnsizedMessageSize = int64_t{100} << 20;
    EXPECT_EQ(pop.RetrSizeBound(-1), uint64_t{100} << 20);
    EXPECT_EQ(pop.RetrSizeBound(-1, true), uint64_t{50} << 20);
    pop.MaxMessageSize = 10 * MB;
    EXPECT_EQ(pop.RetrSizeBound(-1), uint64_t{10} << 20);
}

// Counts what RETR hands to the copy as received.
class TCountingCopy : public TIdMessageCopy {
  public:
    uint64_t Bytes = 0;
    void CopyLine(std::string_view line) noexcept override { Bytes += line.size() + 2; }
};

// An endless reply with the copy as received: the copy and what reception
// keeps in files (no more than the reply) stay within one bound together,
// not twice it. A server that gives no size gets the smaller bound for a
// message of unknown size.
TEST(RetrSizeBound, TheCopyCountsWithinTheBound) {
    RegisterMessageDecoders();
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "with a copy" : "without");
        TTmpdirFolder temp;
        TScriptedPop3Session session(10000);
        session.pop.UnsizedMessageSize = 2 * MB;
        session.Login()
            .Expect("RETR 1")
            .Send("+OK\r\nSubject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                  "Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=a\r\n"
                  "Content-Transfer-Encoding: base64\r\n\r\n")
            .Stream(test::Base64Lines(std::string(57, 'z')), StreamCap);
        session.Open();
        TCountingCopy counting;
        if (copy)
            session.pop.SetMessageCopy(&counting);
        const uint64_t before = session.pop.LineBytesRead();
        TIdMessage message;

        EXPECT_EQ(RetrieveFailure(session.pop, false, message), TooLargeText());

        session.pop.SetMessageCopy(nullptr);
        const uint64_t received = session.pop.LineBytesRead() - before;
        EXPECT_LE(received + counting.Bytes, uint64_t{2} * MB + 100);
        EXPECT_GT(received, copy ? uint64_t{MB} - 100 : uint64_t{2} * MB - 100);
        EXPECT_LE(counting.Bytes, received);
        EXPECT_EQ(temp.Files(), TLines{});
        ASSERT_TRUE(session.server.WaitDone());
    }
}

// A message of exactly `bytes` as RETR's reply carries it after "+OK": its
// lines with their CR LF, "." included.
std::string ReplyOfSize(size_t bytes) {
    std::string reply = "Subject: s\r\n\r\n";
    size_t fill = bytes - reply.size() - 3;
    while (fill > 1002) {
        reply += std::string(998, 'x') + "\r\n";
        fill -= 1000;
    }
    return reply + std::string(fill - 2, 'x') + "\r\n.\r\n";
}

// A RETR reply larger than its bound closes the connection and fails with
// the program's text; one at the bound is received.
TEST(RetrSizeBound, AReplyPastItsBoundFails) {
    RegisterMessageDecoders();
    struct TCase {
        const char* what;
        int64_t listed;
        int64_t floor;   // MessageSizeFloor
        int64_t maximum; // MaxMessageSize
        size_t bound;
    };
    const TCase cases[] = {
        {"twice the listed size and 1 MB", 100000, 0, TIdPOP3::DefaultMaxMessageSize, 200000 + MB},
        {"the floor above that", 100000, 2 * MB, TIdPOP3::DefaultMaxMessageSize, 2 * MB},
        {"the maximum below that", MB, 0, 2 * MB, 2 * MB},
        {"the maximum for an unknown size", -1, 0, 3 * MB / 2, 3 * MB / 2},
    };
    for (const TCase& c : cases) {
        for (const size_t more : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (more == 0 ? ", at the bound" : ", a byte more"));
            TTmpdirFolder temp;
            TScriptedPop3Session session;
            session.pop.MessageSizeFloor = c.floor;
            session.pop.MaxMessageSize = c.maximum;
            const std::string reply = ReplyOfSize(c.bound + more);
            session.Login().Expect("RETR 1").Send("+OK\r\n" + reply).Reply("NOOP", "+OK");
            session.Open();
            TIdMessage message;

            const std::string failure = RetrieveFailure(session.pop, false, message, c.listed);

            if (more == 0) {
                EXPECT_EQ(failure, "");
                // All but the header line, the empty line and ".".
                EXPECT_EQ(message.Body().Count(), std::count(reply.begin(), reply.end(), '\n') - 3);
                EXPECT_EQ(session.pop.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
            } else {
                EXPECT_EQ(failure, TooLargeText());
                EXPECT_EQ(message.Body().Count(), 0);
                EXPECT_FALSE(session.pop.IsConnected());
            }
            session.pop.CloseSession();
            EXPECT_TRUE(session.server.WaitDone());
        }
    }
}

} // namespace
} // namespace varnok
