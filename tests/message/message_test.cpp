// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "message/Message.h"

#include "message/HeaderDate.h"
#include "platform/Exceptions.h"

#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace varnok;

namespace {

using Lines = std::vector<std::string>;

// Starts from the cleared state on every call, then adds each line as its own header entry,
// continuation lines included, and applies them. Any exception from ApplyHeaders reaches the
// caller, which HostileHeaderBlocks relies on when it catches the parse and convert errors.
void Receive(TIdMessage& msg, const Lines& headerLines) {
    msg.Clear();
    for (const auto& l : headerLines)
        msg.Headers().Add(l);
    msg.ApplyHeaders();
}

Lines Addresses(const TIdEMailAddressList& list) {
    Lines out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list[i].Name() + " <" + list[i].Address() + ">");
    return out;
}

// The fields ResetHeaderFields empties, as they read after it.
void ExpectClearedHeaderFields(const TIdMessage& msg) {
    EXPECT_EQ(msg.ContentType(), "");
    EXPECT_EQ(msg.CharSet(), "");
    EXPECT_EQ(msg.ContentTransferEncoding(), "");
    EXPECT_EQ(msg.ContentDisposition(), "");
    EXPECT_EQ(msg.Subject(), "");
    EXPECT_EQ(msg.From().Text(), "");
    EXPECT_EQ(msg.NewsGroups().Count(), 0);
    EXPECT_EQ(msg.Recipients().Count(), 0);
    EXPECT_EQ(msg.CCList().Count(), 0);
    EXPECT_EQ(msg.BccList().Count(), 0);
    EXPECT_EQ(msg.Organization(), "");
    EXPECT_EQ(msg.ReceiptRecipient().Text(), "");
    EXPECT_EQ(msg.References(), "");
    EXPECT_EQ(msg.ReplyTo().Count(), 0);
    EXPECT_EQ(msg.Sender().Text(), "");
    // A cleared priority reads mpNormal, the same value an absent or unknown priority header
    // gives.
    EXPECT_EQ(msg.Priority(), TIdMessagePriority::mpNormal);
    // The boundary stack is cleared as well, so Clear undoes the boundary that ApplyHeaders pushes
    // for a multipart Content-Type.
    EXPECT_EQ(msg.BoundaryStack().Count(), 0);
}

// Covers every field ApplyHeaders sets, with folded lines (a tab before "and more", blanks before
// "<2@x>" and "boundary=") to check unfolding, encoded words in several charsets, and both receipt
// headers so the precedence between them can be seen.
const Lines kFullHeaders = {
    "Return-Path: <ivan@example.ru>",
    "Received: from mx.example.ru by pop.example.ru; Mon, 5 Jan 2004 10:00:01 +0300",
    "From: =?windows-1251?B?yOLg7SDP5fLw7uI=?= <ivan@example.ru>",
    "To: \"Petrov, Ivan\" <ivan@example.ru>, anna@example.ru",
    "Cc: Boss <boss@example.ru>",
    "Subject: =?windows-1251?Q?=CF=F0=E8=E2=E5=F2?= world",
    "\tand more",
    "Message-ID: <123@example.ru>",
    "Newsgroups: comp.mail, fido7.ru.mail",
    "Organization: =?koi8-r?B?79TExcw=?=",
    "Disposition-Notification-To: Ivan <ivan@example.ru>",
    "Return-Receipt-To: other@example.ru",
    "References: <1@x>",
    " <2@x>",
    "Reply-To: =?windows-1251?Q?=C8?= <reply@example.ru>",
    "Date: Mon, 5 Jan 2004 10:00:00 +0300",
    "Sender: list@example.ru",
    "X-Priority: 1 (Highest)",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed;",
    " boundary=\"----=_NextPart_000_0001\"",
    "Content-Transfer-Encoding: 7bit",
    "Content-Disposition: inline",
};

} // namespace

// A new message reads as cleared and, for the fields Clear leaves alone, has MIME encoding, both
// flags off and no event handler.
TEST(Message, ConstructionGivesTheClearedState) {
    TIdMessage msg;
    ExpectClearedHeaderFields(msg);
    EXPECT_EQ(msg.Headers().Count(), 0);
    EXPECT_EQ(msg.ExtraHeaders().Count(), 0);
    EXPECT_EQ(msg.MessageId(), "");
    EXPECT_EQ(msg.Date(), 0);
    EXPECT_TRUE(msg.UseNowForDate());
    EXPECT_EQ(msg.Body().Count(), 0);
    EXPECT_EQ(msg.MessageParts().Count(), 0);
    EXPECT_EQ(msg.Encoding(), TIdMessageEncoding::meMIME);
    EXPECT_EQ(msg.AttachmentEncoding(), "MIME");
    EXPECT_FALSE(msg.NoEncode());
    EXPECT_FALSE(msg.NoDecode());
    EXPECT_FALSE(msg.OnInitializeISO());
}

TEST(Message, ApplyHeadersFillsEveryField) {
    // Pins the local offset to +03, the same as the Date header's +0300, so the parsed date equals
    // 10:00 on that day with no shift.
    ScopedTimeZone zone("<+03>-3");
    TIdMessage msg;
    Receive(msg, kFullHeaders);

    // The folded Content-Type is rejoined with a single blank: "multipart/mixed;" plus
    // "boundary=..." gives the value asserted here.
    EXPECT_EQ(msg.ContentType(), "multipart/mixed; boundary=\"----=_NextPart_000_0001\"");
    EXPECT_EQ(msg.CharSet(), "");
    EXPECT_EQ(msg.ContentTransferEncoding(), "7bit");
    EXPECT_EQ(msg.ContentDisposition(), "inline");
    // The encoded word is decoded to its windows-1251 bytes, and the tab-folded "and more" is
    // appended after one blank.
    EXPECT_EQ(msg.Subject(), "\xcf\xf0\xe8\xe2\xe5\xf2 world and more");
    EXPECT_EQ(msg.From().Name(), "\xc8\xe2\xe0\xed \xcf\xe5\xf2\xf0\xee\xe2");
    EXPECT_EQ(msg.From().Address(), "ivan@example.ru");
    EXPECT_EQ(msg.MessageId(), "<123@example.ru>");
    EXPECT_EQ(msg.NewsGroups().Lines(), (Lines{"comp.mail", "fido7.ru.mail"}));
    // A comma inside a quoted display name does not split the address list.
    EXPECT_EQ(Addresses(msg.Recipients()), (Lines{"Petrov, Ivan <ivan@example.ru>", " <anna@example.ru>"}));
    EXPECT_EQ(Addresses(msg.CCList()), (Lines{"Boss <boss@example.ru>"}));
    EXPECT_EQ(msg.BccList().Count(), 0);
    EXPECT_EQ(msg.Organization(), "=?koi8-r?B?79TExcw=?="); // kept as received
    // Disposition-Notification-To is used even though Return-Receipt-To is also present.
    EXPECT_EQ(msg.ReceiptRecipient().Address(), "ivan@example.ru");
    EXPECT_EQ(msg.References(), "<1@x> <2@x>");
    // Reply-To is parsed without decoding its encoded words.
    EXPECT_EQ(Addresses(msg.ReplyTo()), (Lines{"=?windows-1251?Q?=C8?= <reply@example.ru>"}));
    EXPECT_EQ(msg.Sender().Address(), "list@example.ru");
    EXPECT_EQ(msg.Priority(), TIdMessagePriority::mpHighest);
    // The boundary is taken from the Content-Type parameter without its quotes and in upper case.
    EXPECT_EQ(msg.BoundaryStack().CurrentBoundary(), "----=_NEXTPART_000_0001");
    EXPECT_EQ(msg.BoundaryStack().Count(), 1);
    // Date is a day count with the time as a fraction, so a tolerance absorbs rounding in that
    // fraction.
    EXPECT_NEAR(msg.Date(), EncodeDate(2004, 1, 5) + EncodeTime(10, 0, 0, 0), 1e-9);
    // A parsed Date turns UseNowForDate off.
    EXPECT_FALSE(msg.UseNowForDate());
}

// Sets the fields that Clear is not expected to reset, so the test can tell the reset fields from
// the kept ones afterwards.
TEST(Message, ClearKeepsOnlyTheFieldsThatAreNotReset) {
    TIdMessage msg;
    Receive(msg, kFullHeaders);
    msg.ExtraHeaders().Add("X-Extra: 1");
    msg.Body().Add("body line");
    msg.SetEncoding(TIdMessageEncoding::meUU);
    msg.SetNoEncode(true);
    msg.SetNoDecode(true);
    bool fired = false;
    // The handler only records that it ran; calling PrepareHeaderEncoding after Clear shows that
    // the handler survives Clear.
    msg.SetOnInitializeISO([&fired](TIdMessage*, TTransfer&, char&, std::string&) { fired = true; });

    msg.Clear();
    ExpectClearedHeaderFields(msg);
    EXPECT_EQ(msg.Headers().Count(), 0);
    EXPECT_EQ(msg.ExtraHeaders().Count(), 0);
    EXPECT_EQ(msg.Body().Count(), 0);
    EXPECT_EQ(msg.Date(), 0);
    // MessageId survives Clear, unlike every field that ExpectClearedHeaderFields checks.
    EXPECT_EQ(msg.MessageId(), "<123@example.ru>");
    EXPECT_EQ(msg.Encoding(), TIdMessageEncoding::meUU);
    // AttachmentEncoding follows Encoding, so meUU, set before Clear, still reads "UUE" after it.
    EXPECT_EQ(msg.AttachmentEncoding(), "UUE");
    EXPECT_TRUE(msg.NoEncode());
    EXPECT_TRUE(msg.NoDecode());
    ASSERT_TRUE(msg.OnInitializeISO());
    TTransfer transfer = TTransfer::bit7;
    char encoding = 'B';
    std::string charSet;
    msg.PrepareHeaderEncoding(transfer, encoding, charSet);
    EXPECT_TRUE(fired);
}

TEST(Message, HeaderBlockWithoutKnownHeaders) {
    // None of these is a known header; "Subject : spaced name" has a blank before its colon, so
    // its name is "Subject " and it does not fill Subject.
    const Lines unknown = {"X-Mailer: Bat", "Received: from a by b", " continued", "Subject : spaced name"};
    {
        ScopedTimeZone zone("<+03>-3");
        TIdMessage msg;
        Receive(msg, unknown);
        ExpectClearedHeaderFields(msg);
        // With no Date header the date still gets the local offset: +03 hours is 3/24 = 0.125 of a
        // day.
        EXPECT_NEAR(msg.Date(), 0.125, 1e-12); // the local offset alone
        // All four lines stay in Headers as separate entries, the continuation line included.
        EXPECT_EQ(msg.Headers().Count(), 4);
    }
    ScopedTimeZone zone("UTC0");
    TIdMessage msg;
    Receive(msg, unknown);
    ExpectClearedHeaderFields(msg);
    // In UTC the same block leaves the date at 0, and UseNowForDate stays on.
    EXPECT_EQ(msg.Date(), 0);
    EXPECT_TRUE(msg.UseNowForDate());
}

TEST(Message, CharSetFromContentType) {
    struct Row {
        const char* contentType;
        const char* charSet;
    } rows[] = {
        {"text/plain; charset=\"koi8-r\"", "KOI8-R"},
        {"text/plain; charset=windows-1251; format=flowed", "WINDOWS-1251"},
        {"text/plain", ""},
        {"TEXT/PLAIN;CHARSET=us-ascii", "US-ASCII"},
        {"text/plain; charset=\"utf-8", "UTF-8"},
        {"text/plain; charset= koi8-r ;x=1", " KOI8-R "},
        {"text/plain; charset=", ""},
    };
    // Each row checks the free function and the path through ApplyHeaders, so the two must agree.
    // The value is upper-cased, quotes are dropped even when unclosed, it ends at ";", inner
    // blanks are kept, and an empty value gives "".
    for (const auto& r : rows) {
        SCOPED_TRACE(r.contentType);
        EXPECT_EQ(CharSetFromContentType(r.contentType), r.charSet);
        TIdMessage msg;
        Receive(msg, {std::string("Content-Type: ") + r.contentType});
        EXPECT_EQ(msg.CharSet(), r.charSet);
    }
}

TEST(Message, PriorityFromPriorityOrXPriority) {
    struct Row {
        Lines headers;
        TIdMessagePriority priority;
    } rows[] = {
        {{"X-Priority: 1 (Highest)"}, TIdMessagePriority::mpHighest},
        {{"X-Priority: 2"}, TIdMessagePriority::mpHigh},
        {{"X-Priority: 3 (Normal)"}, TIdMessagePriority::mpNormal},
        {{"X-Priority: 4"}, TIdMessagePriority::mpLow},
        {{"X-Priority: 5"}, TIdMessagePriority::mpLowest},
        {{"Priority: urgent"}, TIdMessagePriority::mpHigh},
        {{"Priority: non-urgent"}, TIdMessagePriority::mpHigh},
        {{"Priority: Non-Priority"}, TIdMessagePriority::mpLow},
        {{}, TIdMessagePriority::mpNormal},
        {{"X-Priority: high"}, TIdMessagePriority::mpNormal},
        {{"Priority: normal", "X-Priority: 1"}, TIdMessagePriority::mpNormal}, // Priority wins
        {{"Priority:", "X-Priority: 5"}, TIdMessagePriority::mpLowest},        // empty Priority
        {{"X-Priority: 0"}, TIdMessagePriority::mpNormal},
        {{"X-Priority: 9"}, TIdMessagePriority::mpNormal},
        {{"X-Priority: -1"}, TIdMessagePriority::mpNormal},
    };
    // A non-empty Priority decides even when X-Priority is present, and an empty one falls back to
    // X-Priority. Only X-Priority values 1 to 5 map to a level; 0, 9, -1 and words give mpNormal.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.headers.empty() ? "none" : r.headers[0]);
        TIdMessage msg;
        Receive(msg, r.headers);
        EXPECT_EQ(msg.Priority(), r.priority);
    }
}

TEST(Message, NewsGroupsSplitAtCommasOutsideAnOpenQuote) {
    struct Row {
        const char* value;
        Lines groups;
    } rows[] = {
        {"comp.mail, fido7.ru.mail", {"comp.mail", "fido7.ru.mail"}},
        {" a ,, b ,", {"a", "b"}},
        {"\"x,y\",z", {"\"x,y\"", "z"}},
        {"a\"b,c", {"a\"b,c"}},
        {"\"a\"b\"c,d", {"\"a\"b\"c", "d"}},
        {"", {}},
        {",,,", {}},
    };
    // Blanks around each group are trimmed, empty pieces are dropped, and a comma inside an open
    // quote is kept within the group.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        TIdMessage msg;
        // A stale entry added before ApplyHeaders is gone afterwards even without Clear, so the
        // list is replaced rather than appended to.
        msg.NewsGroups().Add("stale");
        msg.Headers().Add(std::string("Newsgroups: ") + r.value);
        msg.ApplyHeaders();
        EXPECT_EQ(msg.NewsGroups().Lines(), r.groups);
    }
}

TEST(Message, ReceiptRecipientFallsBackToReturnReceiptTo) {
    struct Row {
        Lines headers;
        const char* address;
    } rows[] = {
        {{"Return-Receipt-To: r@x.ru"}, "r@x.ru"},
        {{"Return-Receipt-To: r@x.ru", "Disposition-Notification-To: d@x.ru"}, "d@x.ru"},
        {{"Disposition-Notification-To:", "Return-Receipt-To: r@x.ru"}, "r@x.ru"},
        {{}, ""},
    };
    // An empty Disposition-Notification-To counts as absent, so Return-Receipt-To supplies the
    // address.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.address);
        TIdMessage msg;
        Receive(msg, r.headers);
        EXPECT_EQ(msg.ReceiptRecipient().Address(), r.address);
    }
}

// A failure leaves ApplyHeaders at once: earlier steps are done, later ones
// keep their cleared values and no boundary is pushed.
TEST(Message, FailuresStopApplyHeadersWhereTheyHappen) {
    ScopedTimeZone zone("<+03>-3");
    const Lines tail = {"To: to@x.ru",       "Cc: cc@x.ru",
                        "Organization: Org", "Date: Mon, 5 Jan 2004 10:00:00 +0300",
                        "X-Priority: 1",     "Sender: s@x.ru"};
    {
        TIdMessage msg;
        Lines headers = {"Content-Type: multipart/mixed; boundary=b1", "Subject: Hi",
                         "From: A <a@x.ru> b@y.ru"};
        headers.insert(headers.end(), tail.begin(), tail.end());
        msg.Clear();
        for (const auto& l : headers)
            msg.Headers().Add(l);
        try {
            msg.ApplyHeaders();
            FAIL() << "no exception";
        } catch (const EIdEmailParseError& e) {
            EXPECT_EQ(e.Message(), "@ Outside address");
        }
        // Content-Type and Subject were applied before From and keep their values. Every header
        // after From stays cleared, and no boundary is pushed even though the type is multipart,
        // so the push comes after all the fields.
        EXPECT_EQ(msg.ContentType(), "multipart/mixed; boundary=b1");
        EXPECT_EQ(msg.Subject(), "Hi");
        EXPECT_EQ(msg.From().Address(), "a@x.ru");
        EXPECT_EQ(msg.Recipients().Count(), 0);
        EXPECT_EQ(msg.CCList().Count(), 0);
        EXPECT_EQ(msg.Organization(), "");
        EXPECT_EQ(msg.Date(), 0);
        EXPECT_EQ(msg.Priority(), TIdMessagePriority::mpNormal);
        EXPECT_EQ(msg.Sender().Text(), "");
        EXPECT_EQ(msg.BoundaryStack().Count(), 0);
    }
    {
        TIdMessage msg;
        Lines headers = {"Content-Type: multipart/mixed; boundary=b1",
                         "Subject: =?iso-8859-1?Q?a=ZZb?=", "From: a@x.ru"};
        headers.insert(headers.end(), tail.begin(), tail.end());
        msg.Clear();
        for (const auto& l : headers)
            msg.Headers().Add(l);
        try {
            msg.ApplyHeaders();
            FAIL() << "no exception";
        } catch (const EConvertError& e) {
            // The error text shows that the two characters after "=" are converted as an integer
            // written with a "$" prefix.
            EXPECT_EQ(e.Message(), "'$ZZ' is not a valid integer value");
        }
        EXPECT_EQ(msg.ContentType(), "multipart/mixed; boundary=b1");
        EXPECT_EQ(msg.Subject(), "");
        EXPECT_EQ(msg.From().Text(), "");
        EXPECT_EQ(msg.Recipients().Count(), 0);
        EXPECT_EQ(msg.Date(), 0);
        EXPECT_EQ(msg.BoundaryStack().Count(), 0);
    }
}

TEST(Message, SubjectDecodesIsoAndWindowsWordsOnly) {
    struct Row {
        const char* subject;
        const char* decoded;
    } rows[] = {
        {"=?windows-1251?Q?=CF=F0=E8=E2=E5=F2?=", "\xcf\xf0\xe8\xe2\xe5\xf2"},
        {"=?ISO-8859-5?B?v+DY0tXi?=", "\xbf\xe0\xd8\xd2\xd5\xe2"},
        {"=?koi8-r?B?79TExcw=?=", "=?koi8-r?B?79TExcw=?="},
        {"=?utf-8?Q?x?=", "=?utf-8?Q?x?="},
        {"plain  text", "plain  text"},
    };
    // Only ISO and windows charset words are decoded; koi8-r and utf-8 words stay as received, and
    // plain text keeps its double blank.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.subject);
        TIdMessage msg;
        Receive(msg, {std::string("Subject: ") + r.subject});
        EXPECT_EQ(msg.Subject(), r.decoded);
    }
}

TEST(Message, WritableFieldsCopyAndEncodingNamesTheAttachmentEncoder) {
    TIdMessage msg;
    TStringList lines;
    lines.Add("one");
    lines.Add("two");
    // The setters copy the list: "three", added afterwards, appears in none of the three lists.
    msg.SetBody(lines);
    msg.SetNewsGroups(lines);
    msg.SetExtraHeaders(lines);
    lines.Add("three");
    EXPECT_EQ(msg.Body().Lines(), (Lines{"one", "two"}));
    EXPECT_EQ(msg.NewsGroups().Lines(), (Lines{"one", "two"}));
    EXPECT_EQ(msg.ExtraHeaders().Lines(), (Lines{"one", "two"}));

    msg.SetEncoding(TIdMessageEncoding::meUU);
    EXPECT_EQ(msg.AttachmentEncoding(), "UUE");
    // The message parts report the same attachment encoding as the message.
    EXPECT_EQ(msg.MessageParts().AttachmentEncoding(), "UUE");
    msg.SetEncoding(TIdMessageEncoding::meMIME);
    EXPECT_EQ(msg.AttachmentEncoding(), "MIME");

    // Any nonzero date turns UseNowForDate off.
    msg.SetDate(37991.5);
    EXPECT_FALSE(msg.UseNowForDate());
    msg.SetUseNowForDate(false); // no date to put in place of "now": unchanged
    EXPECT_EQ(msg.Date(), 37991.5);
    msg.SetUseNowForDate(true);
    // Turning UseNowForDate on resets the date to 0.
    EXPECT_EQ(msg.Date(), 0);
    msg.SetUseNowForDate(false);
    // With the date at 0 there is nothing to use in place of "now", so the request to turn the
    // flag off is ignored.
    EXPECT_TRUE(msg.UseNowForDate());
}

TEST(Message, PrepareHeaderEncodingLetsTheEventChangeTheDefaults) {
    TIdMessage msg;
    TIdMessage* seen = nullptr;
    // The handler receives the message as sender and can overwrite all three values through its
    // references.
    msg.SetOnInitializeISO(
        [&seen](TIdMessage* sender, TTransfer& transfer, char& encoding, std::string& charSet) {
            seen = sender;
            transfer = TTransfer::bit7;
            encoding = 'B';
            charSet = "KOI8-R";
        });
    // The start values differ from the ones the handler sets, so each change is visible.
    TTransfer transfer = TTransfer::iso2022jp;
    char encoding = '8';
    std::string charSet;
    msg.PrepareHeaderEncoding(transfer, encoding, charSet);
    EXPECT_EQ(seen, &msg);
    EXPECT_EQ(transfer, TTransfer::bit7);
    EXPECT_EQ(encoding, 'B');
    EXPECT_EQ(charSet, "KOI8-R");
}

TEST(BoundaryStack, BoundaryFromContentType) {
    struct Row {
        const char* contentType;
        const char* boundary;
    } rows[] = {
        {"multipart/mixed; boundary=\"----=_Part_1\"", "----=_PART_1"},
        {"multipart/mixed; boundary=\"----=_Part_1\"; x=y", "----=_PART_1"},
        {"multipart/mixed; boundary=abc; charset=x", "ABC; CHARSET=X"},
        {"multipart/alternative; BOUNDARY=\"unclosed", "UNCLOSED"},
        {"multipart/mixed; boundary=\"\"", ""},
        {"text/plain; charset=koi8-r", ""},
        {"", ""},
    };
    // A quoted boundary ends at its closing quote. An unquoted one runs to the end of the string,
    // later parameters included, as in "ABC; CHARSET=X". An unclosed quote runs to the end, and
    // with no boundary parameter the result is "".
    for (const auto& r : rows) {
        SCOPED_TRACE(r.contentType);
        EXPECT_EQ(TIdMIMEBoundary::BoundaryFromContentType(r.contentType), r.boundary);
    }
}

TEST(BoundaryStack, PushPopAndClear) {
    TIdMIMEBoundary stack;
    EXPECT_EQ(stack.CurrentBoundary(), "");
    stack.PopBoundary(); // nothing to pop: no effect
    // An empty boundary is never pushed.
    stack.PushBoundary("");
    EXPECT_EQ(stack.Count(), 0);
    stack.PushBoundary("OUTER");
    stack.PushBoundary("outer"); // equal to the top without regard to case
    EXPECT_EQ(stack.Count(), 1);
    stack.PushBoundary("INNER");
    stack.PushBoundary("OUTER"); // equal to an entry below the top: pushed
    EXPECT_EQ(stack.Count(), 3);
    EXPECT_EQ(stack.CurrentBoundary(), "OUTER");
    stack.PopBoundary();
    EXPECT_EQ(stack.CurrentBoundary(), "INNER");
    stack.PopBoundary();
    EXPECT_EQ(stack.CurrentBoundary(), "OUTER");
    // ClearBoundaries empties the stack at any depth, after which the current boundary reads "".
    stack.PushBoundary("X");
    stack.ClearBoundaries();
    EXPECT_EQ(stack.Count(), 0);
    EXPECT_EQ(stack.CurrentBoundary(), "");
}

// Arbitrary bytes in every header: ApplyHeaders either fills the fields or
// raises one of its own errors; it never crashes, hangs or reads out of bounds.
TEST(Message, HostileHeaderBlocks) {
    // Byte i is (i*7919+13) mod 256, with 0 replaced by 1 so the noise holds no NUL bytes; for
    // example, i = 0 gives 13.
    std::string noise;
    for (int i = 0; i < 100000; ++i)
        noise += static_cast<char>((i * 7919 + 13) % 256 ? (i * 7919 + 13) % 256 : 1);
    const std::string big(100000, 'a');
    // Each block stresses one parser: unclosed quotes over 100000 bytes, NUL bytes kept by giving
    // the string its length explicitly, noise in address, date and priority fields, and long runs
    // of "=", "<" or ":".
    const std::vector<Lines> blocks = {
        {"Content-Type: multipart/mixed; boundary=\"" + big, "Subject: \"" + big,
         "Newsgroups: \"" + big + ",x"},
        {std::string("Subject: a\0b", 12), std::string("From: \0<a@b>", 12), std::string("Date: \0\0\0", 9)},
        {"From: " + noise, "To: " + noise},
        {"Subject: " + noise, "Cc: \"(((" + big},
        {"Content-Type: " + noise, "Date: " + noise, "X-Priority: " + noise, "Newsgroups: " + noise},
        {"Subject: " + std::string(20000, '=') + "?windows-1251?Q?" + big, "Reply-To: <<<" + big},
        {"Date: 5 Jan 2004 " + std::string(100000, ':'), "Priority: " + big + " urgent"},
    };
    // Each block goes to a fresh message; the two error types ApplyHeaders raises are swallowed,
    // and any other exception fails the test.
    for (size_t i = 0; i < std::size(blocks); ++i) {
        SCOPED_TRACE(i);
        TIdMessage msg;
        try {
            Receive(msg, blocks[i]);
        } catch (const EIdEmailParseError&) {
        } catch (const EConvertError&) {
        }
        // A block pushes at most one boundary, the one from its Content-Type.
        EXPECT_LE(msg.BoundaryStack().Count(), 1);
    }
}
