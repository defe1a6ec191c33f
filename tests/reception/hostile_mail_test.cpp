// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Mail written to hurt the reader: each case is a message that once crashed
// the client or made it take memory without bound, replayed through the
// scripted server or from a fixture file.

#include "platform/Cp1251.h"
#include "platform/LineSplitter.h"
#include "pop3/Pop3Client.h"
#include "reception/ReceptionLimits.h"
#include "reception/ReceptionTestSupport.h"
#include "support/ScriptedPop3Server.h"
#include "support/ScriptedPop3Session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>

using namespace varnok;
using namespace varnok::test;

namespace {

using TLines = std::vector<std::string>;

struct THostileMail : ::testing::Test {
    TScriptedPop3Session session{10000};
    TScriptedPop3Server& server = session.server;
    TIdPOP3& pop = session.pop;
    TIdMessage msg;

    THostileMail() { RegisterMessageDecoders(); }

    TScriptedPop3Server& Login() { return session.Login(); }
    void Open() { session.Open(); }

    // NOOP answered in turn proves the session is in step.
    void ExpectInStep() { EXPECT_EQ(pop.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk); }

    TLines Finish() { return session.Finish(20000); }
};

TLines Addresses(const TIdEMailAddressList& list) {
    TLines out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list[i].Address() + "|" + list[i].Name());
    return out;
}

} // namespace

// The address lists' emptiness test once looked into a freed text.
TEST_F(THostileMail, AddressListsEndingInAtBracket) {
    Login()
        .Expect("TOP 1 0")
        .Send("+OK\r\n" + DotStuffed(LoadFixture("address_list_ends_in_at_bracket.eml")))
        .Reply("NOOP", "+OK");
    Open();
    ASSERT_TRUE(pop.RetrieveMsgHeader(1, msg));
    EXPECT_EQ(Addresses(msg.Recipients()), TLines{"@>|"});
    EXPECT_EQ(Addresses(msg.CCList()), TLines{"@>|"});
    EXPECT_EQ(Addresses(msg.ReplyTo()), TLines{"@>|"});
    ExpectInStep();
    Finish();
}

namespace {

// n header lines, each a field of its own.
std::string HeaderLines(int n) {
    std::string h;
    for (int i = 0; i < n; ++i)
        h += "X-L: " + std::to_string(i) + "\r\n";
    return h;
}

// Header lines holding exactly `bytes` bytes (line ends not counted), in
// lines of 16000, each a field of its own.
std::string HeaderBytes(size_t bytes) {
    std::string h;
    while (bytes > 0) {
        const size_t n = std::min<size_t>(bytes, 16000);
        h += "X: " + std::string(n - 3, 'a') + "\r\n";
        bytes -= n;
    }
    return h;
}

// One field folded into continuation lines, `bytes` bytes in all.
std::string FoldedField(size_t bytes) {
    std::string h = "X: " + std::string(16000 - 3, 'a') + "\r\n";
    for (bytes -= 16000; bytes > 0;) {
        const size_t n = std::min<size_t>(bytes, 16000);
        h += " " + std::string(n - 1, 'b') + "\r\n";
        bytes -= n;
    }
    return h;
}

} // namespace

// Each header limit at its boundary, by TOP and by RETR: the limit itself is
// received, one line or byte more fails naming the limit, and the rest of the
// response is read so the next reply is the next command's.
TEST_F(THostileMail, HeaderLimitsAtTheirBoundary) {
    struct TCase {
        const char* what;
        std::string header;
        const char* error; // nullptr: received
    };
    const TCase cases[] = {
        {"lines at the limit", HeaderLines(MaxHeaderLines), nullptr},
        {"a line more", HeaderLines(MaxHeaderLines + 1), "Заголовок письма длиннее 100000 строк."},
        {"bytes at the limit", HeaderBytes(MaxHeaderBytes), nullptr},
        {"a byte more", HeaderBytes(MaxHeaderBytes + 1), "Заголовок письма больше 16 МБ."},
        {"a field at the limit", FoldedField(MaxHeaderFieldBytes), nullptr},
        {"a field folded a byte further", FoldedField(MaxHeaderFieldBytes + 1),
         "Поле заголовка больше 1 МБ."},
    };
    Login();
    for (const TCase& c : cases) {
        server.Expect("TOP 1 0").Send("+OK\r\n" + c.header + ".\r\n").Reply("NOOP", "+OK");
        server.Expect("RETR 1").Send("+OK\r\n" + c.header + "\r\nbody\r\n.\r\n").Reply("NOOP", "+OK");
    }
    Open();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool top : {true, false}) {
            SCOPED_TRACE(top ? "TOP" : "RETR");
            msg.Clear();
            try {
                if (top)
                    pop.RetrieveMsgHeader(1, msg);
                else
                    pop.RetrieveMsg(1, msg);
                EXPECT_EQ(c.error, nullptr) << "received";
                EXPECT_EQ(msg.Headers().Count(), std::count(c.header.begin(), c.header.end(), '\n'));
                if (!top) {
                    EXPECT_EQ(msg.Body().Lines(), TLines{"body"});
                }
            } catch (const EIdMessageLimitExceeded& e) {
                ASSERT_NE(c.error, nullptr) << e.Message();
                EXPECT_EQ(Cp1251ToUtf8(e.Message()), c.error);
            }
            ExpectInStep();
        }
    }
    Finish();
}

// A part's header counts together with the message's: one that never ends,
// or a field in it folded for ever, fails the message like the header block,
// and the session stays in step.
TEST_F(THostileMail, PartHeaderLimitsAtTheirBoundary) {
    const std::string head = "Content-Type: multipart/mixed; boundary=b\r\n"; // one line
    struct TCase {
        const char* what;
        std::string partHeader;
        const char* error;
    };
    const TCase cases[] = {
        {"lines at the limit", HeaderLines(MaxHeaderLines - 1), nullptr},
        {"a line more", HeaderLines(MaxHeaderLines), "Заголовок письма длиннее 100000 строк."},
        {"a field at the limit", FoldedField(MaxHeaderFieldBytes), nullptr},
        {"a field folded a byte further", FoldedField(MaxHeaderFieldBytes + 1),
         "Поле заголовка больше 1 МБ."},
    };
    Login();
    for (const TCase& c : cases) {
        server.Expect("RETR 1")
            .Send("+OK\r\n" + head + "\r\n--b\r\n" + c.partHeader + "\r\npart text\r\n--b--\r\n.\r\n")
            .Reply("NOOP", "+OK");
    }
    Open();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        msg.Clear();
        try {
            pop.RetrieveMsg(1, msg);
            EXPECT_EQ(c.error, nullptr) << "received";
            ASSERT_EQ(msg.MessageParts().Count(), 1);
            EXPECT_EQ(dynamic_cast<TIdText&>(msg.MessageParts()[0]).Body().Lines(), TLines{"part text"});
        } catch (const EIdMessageLimitExceeded& e) {
            ASSERT_NE(c.error, nullptr) << e.Message();
            EXPECT_EQ(Cp1251ToUtf8(e.Message()), c.error);
            EXPECT_EQ(msg.MessageParts().Count(), 0);
        }
        ExpectInStep();
    }
    Finish();
}

namespace {

// A multipart/mixed message of n text parts, "part 1" to "part n".
std::string ManyParts(int n) {
    std::string m = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (int i = 1; i <= n; ++i)
        m += "--b\r\nContent-Type: text/plain\r\n\r\npart " + std::to_string(i) + "\r\n";
    return m + "--b--\r\n";
}

TLines TextOf(const TIdMessagePart& part) {
    return dynamic_cast<const TIdText&>(part).Body().Lines();
}

} // namespace

// At most MaxMessageParts parts: the last one holds the rest of the message
// as it came, so nothing is lost and nothing is decoded past the limit.
TEST(MessagePartsLimit, TheLastPartTakesTheRest) {
    RegisterMessageDecoders();
    struct TCase {
        int parts;
        TLines lastText;
    } cases[] = {
        {MaxMessageParts - 1, {"part 9999"}},
        {MaxMessageParts, {"Content-Type: text/plain", "", "part 10000", "--b--"}},
        {MaxMessageParts + 1,
         {"Content-Type: text/plain", "", "part 10000", "--b", "Content-Type: text/plain", "", "part 10001",
          "--b--"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.parts);
        TLocalReception local(DotStuffed(ManyParts(c.parts)) + "NEXT\r\n");
        TIdMessage message;
        local.Retrieve(message);
        const TIdMessageParts& parts = message.MessageParts();
        ASSERT_EQ(parts.Count(), std::min(c.parts, MaxMessageParts));
        EXPECT_EQ(TextOf(parts[0]), TLines{"part 1"});
        EXPECT_EQ(TextOf(parts[parts.Count() - 2]), TLines{"part " + std::to_string(parts.Count() - 1)});
        EXPECT_EQ(TextOf(parts[parts.Count() - 1]), c.lastText);
        EXPECT_EQ(local.NextLine(), "NEXT") << "read to the end of the message, not beyond";
    }
}

namespace {

// Multiparts nested `depth` deep (the message's own the first), the deepest
// holding one text part.
std::string Nested(int depth) {
    std::string m = "Content-Type: multipart/mixed; boundary=b1\r\n\r\n";
    for (int i = 2; i <= depth; ++i)
        m += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=b" +
             std::to_string(i) + "\r\n\r\n";
    m += "--b" + std::to_string(depth) + "\r\nContent-Type: text/plain\r\n\r\ndeep text\r\n";
    for (int i = depth; i >= 1; --i)
        m += "--b" + std::to_string(i) + "--\r\n";
    return m;
}

} // namespace

// At most MaxMultipartDepth multiparts in one another: a deeper one is not
// taken apart, its parts stay its own text.
TEST(MessagePartsLimit, NestingBeyondTheLimitStaysText) {
    RegisterMessageDecoders();
    for (const int depth : {MaxMultipartDepth, MaxMultipartDepth + 1, 5000}) {
        SCOPED_TRACE(depth);
        TLocalReception local(DotStuffed(Nested(depth)) + "NEXT\r\n");
        TIdMessage message;
        local.Retrieve(message);
        const TIdMessageParts& parts = message.MessageParts();
        // The containers of levels 2 to 100 are parts of their own.
        ASSERT_EQ(parts.Count(), MaxMultipartDepth);
        const TLines last = TextOf(parts[parts.Count() - 1]);
        if (depth == MaxMultipartDepth) {
            EXPECT_EQ(last, TLines{"deep text"});
        } else {
            // The container at the limit keeps what it holds as its text.
            ASSERT_FALSE(last.empty());
            EXPECT_EQ(last.front(), "--b" + std::to_string(MaxMultipartDepth + 1));
            EXPECT_NE(std::find(last.begin(), last.end(), "deep text"), last.end());
        }
        EXPECT_LE(message.BoundaryStack().Count(), MaxMultipartDepth);
        EXPECT_EQ(local.NextLine(), "NEXT");
    }
}

namespace {

// A message made line by line as reception asks for it: header lines, then
// `count` body lines from `line`, then ".". A large message so costs the test
// no memory of its own.
class TGeneratedMessage : public TIdLineSource {
  public:
    TGeneratedMessage(TLines header, size_t count, std::function<std::string(size_t)> line)
        : header_(std::move(header)), count_(count), line_(std::move(line)) {}

    void ReadLine(std::string& line) override {
        if (next_ < header_.size())
            line = header_[next_];
        else if (next_ - header_.size() < count_)
            line = line_(next_ - header_.size());
        else if (next_ - header_.size() == count_)
            line = ".";
        else
            throw EIdConnClosedGracefully();
        ++next_;
    }

  private:
    TLines header_;
    size_t count_;
    std::function<std::string(size_t)> line_;
    size_t next_ = 0;
};

// The i-th text line of the large messages: its number, then filler.
std::string TextLine(size_t i, size_t length) {
    std::string line = std::to_string(i) + " ";
    line.resize(length, static_cast<char>('a' + i % 26));
    return line;
}

// Every line of a text kept in a file, checked against the lines it should
// hold, without reading the file whole.
void ExpectFileLines(const std::string& path, size_t count, const std::function<std::string(size_t)>& line) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    size_t n = 0;
    bool same = true;
    std::string current;
    TLineSplitter lines([&](std::string_view piece, bool lineEnd) {
        current.append(piece);
        if (!lineEnd)
            return;
        same = same && n < count && current == line(n);
        ++n;
        current.clear();
    });
    ForEachFilePiece(path, [&](std::string_view piece) {
        lines.Write(piece);
        return true;
    });
    lines.Finish();
    EXPECT_TRUE(same);
    EXPECT_EQ(n, count);
}

} // namespace

// Body lines stay in memory up to MaxTextInMemory (each line counted with
// its overhead); one line more and the whole Body goes to a temporary file,
// nothing of it lost, and the file goes with the message.
TEST(TextInMemoryLimit, BodyBeyondTheLimitGoesToAFile) {
    TTmpdirFolder temp;
    const size_t length = 1000;
    const size_t fit = MaxTextInMemory / (length + TextLineOverhead);
    const auto line = [&](size_t i) { return TextLine(i, length); };
    for (const size_t count : {fit, fit + 1}) {
        SCOPED_TRACE(count);
        TGeneratedMessage source({"Subject: large", ""}, count, line);
        TIdMessageClient client;
        client.SetLineInput(&source);
        TIdMessage message;
        ASSERT_EQ(client.ReceiveMsgHeader(message, ""), "");
        client.ReceiveMsgBody(message, ".");
        if (count == fit) {
            EXPECT_EQ(message.BodyFileName(), "");
            ASSERT_EQ(static_cast<size_t>(message.Body().Count()), count);
            EXPECT_EQ(message.Body()[static_cast<int>(count) - 1], line(count - 1));
            EXPECT_EQ(temp.Files(), TLines{});
        } else {
            EXPECT_EQ(message.Body().Count(), 0);
            ASSERT_EQ(temp.Files(), TLines{message.BodyFileName()});
            ExpectFileLines(message.BodyFileName(), count, line);
            message.Clear();
            EXPECT_EQ(temp.Files(), TLines{}) << "the file goes with the body";
        }
    }
}

// A single-part base64 message arrives as a text part: past the limit its
// text goes to a temporary file that the part owns.
TEST(TextInMemoryLimit, Base64TextPartBeyondTheLimitGoesToAFile) {
    RegisterMessageDecoders();
    TTmpdirFolder temp;
    // 1024 characters and CR LF are 18 times 57 bytes: 18 whole lines of base64.
    const size_t length = 1024;
    const size_t encodedPerLine = 18;
    const size_t fit = MaxTextInMemory / (length + TextLineOverhead);
    const auto line = [&](size_t i) { return TextLine(i, length); };
    for (const size_t count : {fit, fit + 1}) {
        SCOPED_TRACE(count);
        size_t encodedFor = SIZE_MAX;
        TLines encoded;
        TGeneratedMessage source({"Subject: large", "Content-Transfer-Encoding: base64", ""},
                                 count * encodedPerLine, [&](size_t j) {
                                     if (j / encodedPerLine != encodedFor) {
                                         encodedFor = j / encodedPerLine;
                                         TStringList lines;
                                         lines.SetText(Base64Lines(line(encodedFor) + "\r\n"));
                                         encoded = lines.Lines();
                                     }
                                     return encoded.at(j % encodedPerLine);
                                 });
        TIdMessageClient client;
        client.SetLineInput(&source);
        TIdMessage message;
        ASSERT_EQ(client.ReceiveMsgHeader(message, ""), "");
        client.ReceiveMsgBody(message, ".");
        ASSERT_EQ(message.MessageParts().Count(), 1);
        auto& text = dynamic_cast<TIdText&>(message.MessageParts()[0]);
        EXPECT_EQ(message.Body().Count(), 0);
        if (count == fit) {
            EXPECT_EQ(text.StoredFileName(), "");
            ASSERT_EQ(static_cast<size_t>(text.Body().Count()), count);
            EXPECT_EQ(text.Body()[static_cast<int>(count) - 1], line(count - 1));
        } else {
            EXPECT_EQ(text.Body().Count(), 0);
            ASSERT_EQ(temp.Files(), TLines{text.StoredFileName()});
            ExpectFileLines(text.StoredFileName(), count, line);
            message.Clear();
            EXPECT_EQ(temp.Files(), TLines{}) << "the file goes with the part";
        }
    }
}

// Text without line breaks is one line however long: it stays in memory
// while it fits, its growth counted with it, and otherwise goes to a file as
// it comes in.
TEST(TextInMemoryLimit, OneLineWithoutEndGoesToAFileAsItComes) {
    RegisterMessageDecoders();
    TTmpdirFolder temp;
    const std::string fullLine = Base64Lines(std::string(57, 'x')).substr(0, 76);
    const struct {
        size_t length;
        bool inMemory;
    } cases[] = {{MaxTextInMemory / 4, true}, {MaxTextInMemory - TextLineOverhead, false}};
    for (const auto& c : cases) {
        const size_t length = c.length;
        SCOPED_TRACE(length);
        const std::string tail =
            Base64Lines(std::string(length % 57, 'x')).substr(0, (length % 57 + 2) / 3 * 4);
        TGeneratedMessage source({"Content-Transfer-Encoding: base64", ""}, length / 57 + 1,
                                 [&](size_t j) { return j < length / 57 ? fullLine : tail; });
        TIdMessageClient client;
        client.SetLineInput(&source);
        TIdMessage message;
        ASSERT_EQ(client.ReceiveMsgHeader(message, ""), "");
        client.ReceiveMsgBody(message, ".");
        ASSERT_EQ(message.MessageParts().Count(), 1);
        auto& text = dynamic_cast<TIdText&>(message.MessageParts()[0]);
        if (c.inMemory) {
            EXPECT_EQ(text.StoredFileName(), "");
            ASSERT_EQ(text.Body().Count(), 1);
            EXPECT_EQ(text.Body()[0], std::string(length, 'x'));
        } else {
            EXPECT_EQ(text.Body().Count(), 0);
            ASSERT_NE(text.StoredFileName(), "");
            ExpectFileLines(text.StoredFileName(), 1, [&](size_t) { return std::string(length, 'x'); });
        }
    }
}

// A boundary as long as a folded field may make it, and many lines that
// begin like a boundary line: each such line once copied the boundary, which
// made the reading quadratic.
TEST(MessagePartsLimit, LongBoundaryAgainstManyDashLines) {
    RegisterMessageDecoders();
    std::string message = "Content-Type: multipart/mixed; boundary=\"" + std::string(16000, 'B') + "\r\n";
    for (int i = 0; i < 60; ++i)
        message += " " + std::string(16000, 'B') + "\r\n";
    message += " B\"\r\n\r\n";
    const int lines = 100000;
    for (int i = 0; i < lines; ++i)
        message += "--x\r\n";
    TLocalReception local(DotStuffed(message + "end\r\n"));
    TIdMessage received;
    local.Retrieve(received);
    EXPECT_GT(received.BoundaryStack().CurrentBoundary().size(), 960000u);
    EXPECT_EQ(received.Body().Count(), lines + 1);
    EXPECT_EQ(received.MessageParts().Count(), 0);
}
