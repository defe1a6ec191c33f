// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "message/MessageWriter.h"

#include "message/EncodedWords.h"
#include "message/HeaderDate.h"
#include "message/Message.h"
#include "platform/Exceptions.h"
#include "platform/FileUtils.h"
#include "platform/StrUtils.h"
#include "platform/Streams.h"

#include "support/ScopedEnvironment.h"
#include "support/ScopedTimeZone.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace varnok;

namespace {

using Lines = std::vector<std::string>;

// In a POSIX TZ string the sign is inverted, so "-3" puts the zone three hours east of UTC; no
// daylight rule follows, so the offset never changes.
constexpr const char* kMoscow = "<+03>-3"; // UTC+3 all year
// Zero offset; DateFromThisMachine relies on this zone to reach the branch where the time of
// writing is used.
constexpr const char* kUtc = "UTC0";
// With the "Content-Type: " prefix this value is 76 characters, as asserted in
// MessageWithAttachmentExactBytes, so it fits the 78-column width and is written on a single line.
constexpr const char* kMixedType = "multipart/mixed; boundary=\"=_NextPart_2rfkvrnksadvnqw3nerasdf\"";

// A message fetched on a Russian machine at UTC+3: the header lines as they
// arrived, processed into the fields.
class HeaderFile : public ::testing::Test {
  protected:
    // Clearing first lets table-driven tests reuse one message per row. Each line, continuations
    // included, becomes its own list entry, and ApplyHeaders then reads the whole list into the
    // fields, so it must come after every Add.
    void Receive(const Lines& headerLines) {
        msg.Clear();
        for (const auto& l : headerLines)
            msg.Headers().Add(l);
        msg.ApplyHeaders();
    }

    // The header file as SaveToFile writes it.
    std::string Saved() {
        // The true flag writes the headers only (see WholeMessageAndNoEncode); every call
        // overwrites the same file, so two calls in a row test that saving is repeatable.
        msg.SaveToFile(path, true);
        return ReadWholeFile(path);
    }

    // The lines of a header file, checked to be one well-formed block: CR LF
    // after every line, no lone CR or LF, no empty or blank-only line and no
    // continuation first, the one empty line at the end and nothing after it.
    static Lines BlockLines(const std::string& bytes) {
        // Each CR LF ends one line; a trailing fragment without CR LF is never pushed and is
        // caught by the size check below.
        Lines lines;
        size_t start = 0;
        for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", start)) {
            lines.push_back(bytes.substr(start, at - start));
            start = at + 2;
        }
        // start reaches the end only when the bytes finish with CR LF; for "A: 1\r\n\r\nx" it
        // stops at the x.
        EXPECT_EQ(start, bytes.size()) << "bytes after the last CR LF";
        EXPECT_FALSE(lines.empty());
        if (lines.empty())
            return lines;
        // The terminating CR LF CR LF leaves one empty last line: "A: 1\r\n\r\n" splits into "A:
        // 1" and "".
        EXPECT_EQ(lines.back(), "") << "the block must end with an empty line";
        lines.pop_back();
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            // A CR or LF left inside a piece is a lone break that the split at CR LF did not
            // catch.
            EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << "line " << i << ": " << l;
            // A blank-only line would read as the empty line that ends the header block, cutting
            // the header short.
            EXPECT_FALSE(TrimRight(l).empty()) << "empty or blank-only line " << i << " inside the block";
            if (i == 0) {
                EXPECT_FALSE(TIdHeaderList::IsContinuation(l)) << "block starts with a continuation";
            }
        }
        return lines;
    }

    // The physical lines of the first header of that name in a block.
    static Lines HeaderLines(const Lines& block, std::string_view name) {
        Lines out;
        for (size_t i = 0; i < block.size(); ++i) {
            // The colon is part of the prefix, so "Subject" does not match a line such as
            // "Subjects: x".
            if (!StartsText(std::string(name) + ":", block[i]))
                continue;
            out.push_back(block[i]);
            // The continuation entries that follow belong to this header; the first
            // non-continuation line ends it.
            for (size_t j = i + 1; j < block.size() && TIdHeaderList::IsContinuation(block[j]); ++j)
                out.push_back(block[j]);
            // Only the first header of that name is collected, even if the name repeats later.
            break;
        }
        return out;
    }

    static Lines Joined(const Lines& a, const Lines& b) {
        Lines r = a;
        r.insert(r.end(), b.begin(), b.end());
        return r;
    }

    // Builds the exact file bytes that BlockLines accepts: each line followed by CR LF, then one
    // more CR LF for the closing empty line.
    static std::string Bytes(const Lines& block) {
        std::string r;
        for (const auto& l : block)
            r += l + "\r\n";
        return r + "\r\n";
    }

    // The fixture's saves run under a Russian locale, so English day and month names in the output
    // show the writer does not follow the locale.
    TScopedEnvironment locale_{"LC_ALL", "ru_RU.UTF-8"};
    // Every fixture test runs at UTC+3, which is why local dates in the expected output carry
    // +0300.
    ScopedTimeZone zone_{kMoscow};
    TTempFolder temp_;
    // Members initialise in declaration order, so temp_ must stay above folder_, and folder_ above
    // path.
    std::filesystem::path folder_ = temp_.Path();
    std::string path = (folder_ / "Headers.txt").string();
    TIdMessage msg;

    // Each fixture test leaves the message empty.
    void TearDown() override { msg.Clear(); }
};

// A Received header folded onto a TAB continuation; tests prefix it to the message and expect it
// back unchanged at the top.
const Lines kTrace = {
    "Return-Path: <ivan@example.ru>",
    "Received: from mx.example.ru by pop.example.ru;",
    "\tMon, 5 Jan 2004 10:00:01 +0300",
};

} // namespace

TEST(FormatZoneOffset, SignHoursAndMinutes) {
    // Offsets are fractions of a day: one hour is 1/24, so 5 h 30 min is about 0.229 and formats
    // as "+0530".
    const TDateTime hour = 1.0 / 24, minute = 1.0 / (24 * 60);
    struct Row {
        TDateTime offset;
        bool allowGmt;
        // The rows show GMT replaces only a zero offset when allowed; +0300 and -0500 stay numeric
        // either way.
        const char* text;
    } rows[] = {
        {0, false, "+0000"},
        {0, true, "GMT"},
        {3 * hour, false, "+0300"},
        {3 * hour, true, "+0300"},
        {5 * hour + 30 * minute, false, "+0530"},
        {14 * hour, false, "+1400"},
        {-5 * hour, false, "-0500"},
        {-5 * hour, true, "-0500"},
        {-(3 * hour + 30 * minute), false, "-0330"},
        {-45 * minute, false, "-0045"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(FormatZoneOffset(r.offset, r.allowGmt), r.text);
    }
}

TEST(FormatInternetDate, EnglishNamesAndThisMachinesZone) {
    struct Row {
        const char* tz;
        int year, month, day, hour, min, sec;
        const char* text;
    } rows[] = {
        {kMoscow, 2004, 1, 5, 9, 5, 7, "Mon, 5 Jan 2004 09:05:07 +0300"},
        {kUtc, 2004, 1, 5, 9, 5, 7, "Mon, 5 Jan 2004 09:05:07 +0000"},
        {"<-05>5", 2004, 2, 29, 23, 59, 59, "Sun, 29 Feb 2004 23:59:59 -0500"},
        {"<-0330>3:30", 2000, 1, 1, 0, 0, 0, "Sat, 1 Jan 2000 00:00:00 -0330"},
        {"<+0530>-5:30", 9999, 12, 31, 12, 0, 0, "Fri, 31 Dec 9999 12:00:00 +0530"},
        {kMoscow, 1899, 12, 30, 3, 0, 0, "Sat, 30 Dec 1899 03:00:00 +0300"},
        {kMoscow, 1899, 12, 28, 18, 0, 0, "Thu, 28 Dec 1899 18:00:00 +0300"},
        {kMoscow, 100, 1, 1, 0, 0, 1, "Fri, 1 Jan 100 00:00:01 +0300"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // Each row sets its own zone, restored when the iteration ends; "<-05>5" is UTC-5 by the
        // inverted POSIX sign.
        ScopedTimeZone zone(r.tz);
        // A moment is the date's day count plus EncodeTime's fraction of a day.
        EXPECT_EQ(
            FormatInternetDate(EncodeDate(r.year, r.month, r.day) + EncodeTime(r.hour, r.min, r.sec, 0)),
            r.text);
    }

    // Every month and weekday name, the 15th of each month of 2021.
    ScopedTimeZone zone(kUtc);
    const char* expected[] = {"Fri, 15 Jan", "Mon, 15 Feb", "Mon, 15 Mar", "Thu, 15 Apr",
                              "Sat, 15 May", "Tue, 15 Jun", "Thu, 15 Jul", "Sun, 15 Aug",
                              "Wed, 15 Sep", "Fri, 15 Oct", "Mon, 15 Nov", "Wed, 15 Dec"};
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(FormatInternetDate(EncodeDate(2021, month, 15)),
                  std::string(expected[month - 1]) + " 2021 00:00:00 +0000");

    // A moment a hair before midnight rounds to the next day, weekday and all.
    EXPECT_EQ(FormatInternetDate(EncodeDate(2004, 1, 4) + 1 - 1e-10), "Mon, 5 Jan 2004 00:00:00 +0000");
}

// A received single-part KOI8-R message: its charset parameter stays as it
// arrived, the generated headers take the places of the received ones, and
// headers the model does not generate come through in place.
TEST_F(HeaderFile, SinglePartKoi8rMessageExactBytes) {
    Receive(Joined(kTrace, {
                               "From: Ivan Petrov <ivan@example.ru>",
                               "To: anna@example.ru",
                               "Subject: =?koi8-r?B?8NLJ18XU?=",
                               "Message-ID: <123@example.ru>",
                               "Date: Mon, 5 Jan 2004 10:00:00 +0300",
                               "MIME-Version: 1.0",
                               "Content-Type: text/plain; charset=koi8-r",
                               "Content-Transfer-Encoding: 8bit",
                           }));
    // Only the From display name is changed (now quoted); X-Priority and the X-Library line are
    // generated after the received headers because none were received.
    const Lines expected = Joined(kTrace, {
                                              "From: \"Ivan Petrov\" <ivan@example.ru>",
                                              "To: anna@example.ru",
                                              "Subject: =?koi8-r?B?8NLJ18XU?=",
                                              "Message-ID: <123@example.ru>",
                                              "Date: Mon, 5 Jan 2004 10:00:00 +0300",
                                              "MIME-Version: 1.0",
                                              "Content-Type: text/plain; charset=koi8-r",
                                              "Content-Transfer-Encoding: 8bit",
                                              "X-Priority: 3",
                                              "X-Library: Varnok 1.0",
                                          });
    EXPECT_EQ(Saved(), Bytes(expected));
    // Saved again (the file replaced): the same bytes, no second charset.
    EXPECT_EQ(Saved(), Bytes(expected));
    // After the saves the content type reads back exactly as received.
    EXPECT_EQ(msg.ContentType(), "text/plain; charset=koi8-r");
}

TEST_F(HeaderFile, CharsetParameterAddedOnlyWhenTheTypeHasNone) {
    struct Row {
        const char* what;
        Lines received;
        // The rows show a charset parameter counts as present whatever its case, quoting, a blank
        // before '=' or a fold before it; only "x-charset" leads to an appended charset="KOI8-R"
        // on a TAB continuation.
        Lines written;
    } rows[] = {
        {"quoted, any case",
         {"Content-Type: Text/Plain; CHARSET=\"KOI8-R\""},
         {"Content-Type: Text/Plain; CHARSET=\"KOI8-R\""}},
        {"blanks around the name",
         {"Content-Type: text/plain; charset =koi8-r"},
         {"Content-Type: text/plain; charset =koi8-r"}},
        {"folded before the parameter",
         {"Content-Type: text/plain;", "\tcharset=windows-1251; format=flowed"},
         {"Content-Type: text/plain; charset=windows-1251; format=flowed"}},
        {"no charset at all",
         {"Content-Type: text/plain; format=flowed"},
         {"Content-Type: text/plain; format=flowed"}},
        {"a longer name is no charset parameter",
         {"Content-Type: text/plain; x-charset=koi8-r"},
         {"Content-Type: text/plain; x-charset=koi8-r;", "\tcharset=\"KOI8-R\""}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Receive(r.received);
        // Two saves per row check that the written header is the same each time.
        for (int call = 0; call < 2; ++call) {
            const Lines block = BlockLines(Saved());
            EXPECT_EQ(HeaderLines(block, "Content-Type"), r.written) << "call " << call;
        }
    }
}

// A received message with one attachment: the content type names the
// model's own boundary, whatever boundary the message arrived with.
TEST_F(HeaderFile, MessageWithAttachmentExactBytes) {
    // A two-digit year and a -0500 offset: 23:30 at -0500 is 04:30 UTC on 7 Jan, which becomes
    // 07:30 +0300 in the expected Date line.
    Receive(Joined(kTrace, {
                               "From: anna@example.ru",
                               "To: ivan@example.ru",
                               "Subject: report",
                               "Date: Tue, 6 Jan 04 23:30:00 -0500",
                               "MIME-Version: 1.0",
                               "Content-Type: multipart/mixed;",
                               " boundary=\"----=_NextPart_000_0001\"",
                           }));
    // Adding parts is what makes the model write its own multipart type in place of the received
    // boundary.
    msg.MessageParts().AddText();
    msg.MessageParts().AddAttachment();
    const std::string contentType = std::string("Content-Type: ") + kMixedType;
    // Under 78 columns, so the expected line must not be folded.
    ASSERT_EQ(contentType.size(), 76u);
    const Lines expected = Joined(kTrace, {
                                              "From: anna@example.ru",
                                              "To: ivan@example.ru",
                                              "Subject: report",
                                              "Date: Wed, 7 Jan 2004 07:30:00 +0300",
                                              "MIME-Version: 1.0",
                                              contentType,
                                              "X-Priority: 3",
                                              "X-Library: Varnok 1.0",
                                          });
    EXPECT_EQ(Saved(), Bytes(expected));
    // After saving, the message's content type is the generated one rather than the received
    // multipart value.
    EXPECT_EQ(msg.ContentType(), kMixedType);
}

TEST_F(HeaderFile, ContentTypeFollowsTheParts) {
    struct Row {
        const char* what;
        // related counts the first attachments that get a Content-ID; in the rows any such
        // attachment makes the type multipart/related.
        int texts, attachments, related;
        const char* charsetLine; // received, may be empty
        Lines contentType;
        // Whether a MIME-Version line is expected; the row without parts expects none.
        bool mimeVersion;
    } rows[] = {
        {"no parts: the received type", 0, 0, 0, "", {"Content-Type: text/html"}, false},
        {"text parts",
         2,
         0,
         0,
         "",
         {"Content-Type: multipart/alternative; boundary=\"=_NextPart_2rfkvrnksadvnqw3nerasdf\""},
         true},
        {"attachment beside text", 1, 1, 0, "", {std::string("Content-Type: ") + kMixedType}, true},
        // Longer than 78, but the only place to fold is before the quoted
        // boundary that ends the value, and a fold there is joined again.
        {"related attachment",
         0,
         1,
         1,
         "",
         {"Content-Type: multipart/related; type=\"multipart/alternative\"; "
          "boundary=\"=_NextPart_2relrfksadvnqvrnkw3nerasdf\""},
         true},
        {"charset of the received type follows the new one",
         0,
         1,
         0,
         "; charset=koi8-r",
         {std::string("Content-Type: ") + kMixedType + ";", "\tcharset=\"KOI8-R\""},
         true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Every row starts from a received text/html type, optionally with a charset parameter, so
        // the charset row shows the received charset carried onto the new multipart type.
        Receive({std::string("Content-Type: text/html") + r.charsetLine, "Subject: s"});
        for (int i = 0; i < r.texts; ++i)
            msg.MessageParts().AddText();
        for (int i = 0; i < r.attachments; ++i) {
            TIdAttachment& a = msg.MessageParts().AddAttachment();
            // Only the first `related` attachments get a Content-ID header.
            if (i < r.related)
                a.ExtraHeaders().Add("Content-ID: <img1>");
        }
        // The second save repeats the first one exactly.
        for (int call = 0; call < 2; ++call) {
            const Lines block = BlockLines(Saved());
            EXPECT_EQ(HeaderLines(block, "Content-Type"), r.contentType) << "call " << call;
            EXPECT_EQ(HeaderLines(block, "MIME-Version"),
                      r.mimeVersion ? Lines{"MIME-Version: 1.0"} : Lines{});
        }
    }
}

TEST_F(HeaderFile, GeneratedHeadersReplaceReceivedOnesInPlace) {
    Receive({
        "Received: from a",
        "CC: Old <old@example.ru>,",
        "  second@example.ru",
        "DATE: Mon, 5 Jan 2004 10:00:00 +0300",
        "Message-ID: <1@x>",
        "X-PRIORITY: 1 (Highest)",
        "Newsgroups: comp.mail, fido7.ru.mail, \"odd, name\"",
        "Organization: Example",
        "Received: from b",
    });
    // Each generated header takes the place of the received one with the same name: CC becomes Cc
    // and is unfolded, DATE becomes Date, "1 (Highest)" becomes 1, and Newsgroups is rejoined
    // without blanks, with the comma-holding item inside doubled quotes. Both Received lines keep
    // their positions.
    EXPECT_EQ(BlockLines(Saved()), (Lines{
                                       "Received: from a",
                                       "Cc: \"Old\" <old@example.ru>, second@example.ru",
                                       "Date: Mon, 5 Jan 2004 10:00:00 +0300",
                                       "Message-ID: <1@x>",
                                       "X-Priority: 1",
                                       "Newsgroups: comp.mail,fido7.ru.mail,\"\"\"odd, name\"\"\"",
                                       "Organization: Example",
                                       "Received: from b",
                                       "X-Library: Varnok 1.0",
                                   }));
}

TEST_F(HeaderFile, EmptyFieldsWriteNoLines) {
    // An empty From value produces no From line; with no Message-ID or MIME-Version received, none
    // is written either.
    Receive({"From:", "To: ivan@example.ru", "Subject: s", "Date: Mon, 5 Jan 2004 10:00:00 +0300"});
    const Lines block = BlockLines(Saved());
    EXPECT_EQ(block, (Lines{"To: ivan@example.ru", "Subject: s", "Date: Mon, 5 Jan 2004 10:00:00 +0300",
                            "X-Priority: 3", "X-Library: Varnok 1.0"}));
}

TEST_F(HeaderFile, PriorityAndLibraryLastBeforeExtraHeaders) {
    struct Row {
        TIdMessagePriority priority;
        const char* line;
    } rows[] = {
        {TIdMessagePriority::mpHighest, "X-Priority: 1"},
        {TIdMessagePriority::mpNormal, "X-Priority: 3"},
        {TIdMessagePriority::mpLowest, "X-Priority: 5"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        // Receive clears the message, so the extra headers and other settings from the previous
        // row do not accumulate.
        Receive({"Subject: s", "Date: Mon, 5 Jan 2004 10:00:00 +0300"});
        msg.SetPriority(r.priority);
        msg.ExtraHeaders().Add("X-Mailer: test");
        msg.ExtraHeaders().Add(" continued");
        msg.SetOrganization("Example");
        msg.Sender().SetText("list@example.ru");
        // Generated headers the message did not receive come after the received ones in this
        // order: Sender, Organization, X-Priority, X-Library, and then the extra headers, whose
        // continuation line is kept as added.
        EXPECT_EQ(BlockLines(Saved()), (Lines{"Subject: s", "Date: Mon, 5 Jan 2004 10:00:00 +0300",
                                              "Sender: list@example.ru", "Organization: Example", r.line,
                                              "X-Library: Varnok 1.0", "X-Mailer: test", " continued"}));
    }
}

TEST_F(HeaderFile, DateFromThisMachine) {
    // No Date header: the local offset alone, written as that moment.
    Receive({"Subject: s"});
    EXPECT_EQ(HeaderLines(BlockLines(Saved()), "Date"), (Lines{"Date: Sat, 30 Dec 1899 03:00:00 +0300"}));

    // At UTC there is no date at all: the time of writing goes in.
    ScopedTimeZone utc(kUtc);
    Receive({"Subject: s"});
    // With a zero offset there is no moment to write, so the message must switch to the current
    // time.
    ASSERT_TRUE(msg.UseNowForDate());
    const TDateTime before = Now();
    const Lines date = HeaderLines(BlockLines(Saved()), "Date");
    const TDateTime after = Now();
    ASSERT_EQ(date.size(), 1u);
    // substr(6) strips "Date: " before parsing the value back.
    const TDateTime written = InternetDateToLocal(date[0].substr(6));
    // One second as a fraction of a day; the written date has whole seconds only, so it may fall
    // up to a second below `before`.
    const TDateTime second = 1.0 / SecsPerDay;
    EXPECT_GE(written, before - second);
    EXPECT_LE(written, after);
    // Writing at UTC gives a numeric +0000, not GMT.
    EXPECT_NE(date[0].find("+0000"), std::string::npos) << date[0];
}

// Windows-1251 Cyrillic: 300 bytes, words of nine letters and blanks.
static std::string CyrillicText() {
    // Byte (i * 7) % 64 + 0xC0 stays in 0xC0..0xFF; blanks at i = 4, 14, ..., 294 give 30 blanks
    // and 31 words, the first of four bytes and the last of five.
    std::string t;
    for (int i = 0; i < 300; ++i)
        t += i % 10 == 4 ? ' ' : static_cast<char>(0xC0 + (i * 7) % 64);
    return t;
}

// Every byte is escaped, even plain ASCII, so n bytes give a word of 3n + 7 characters plus the
// charset name; "ab" with charset x gives "=?x?Q?=61=62?=".
static std::string QWord(std::string_view charset, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string w = "=?" + std::string(charset) + "?Q?";
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        w += '=';
        w += kHex[b >> 4];
        w += kHex[b & 15];
    }
    return w + "?=";
}

// The subject as it arrives: one encoded word per word of the text, each on
// a line of its own.
static Lines FoldedSubject(std::string_view charset, const Lines& words) {
    Lines lines;
    for (size_t i = 0; i < words.size(); ++i)
        lines.push_back((i == 0 ? "Subject: " : " ") + QWord(charset, words[i]));
    return lines;
}

// Splits at every single blank, so two blanks in a row give an empty word, and text without blanks
// gives one word.
static Lines WordsOf(const std::string& text) {
    Lines words;
    size_t start = 0;
    for (size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', start)) {
        words.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    words.push_back(text.substr(start));
    return words;
}

// The program labels its Windows-1251 headers through OnInitializeISO: a long
// Cyrillic subject goes out as encoded words of that charset, folded without
// an empty line, and decodes to the very same bytes.
TEST_F(HeaderFile, LongWindows1251SubjectLabelledByTheHook) {
    const std::string text = CyrillicText();
    // The same text is written once as Q words and once as B words.
    for (char letter : {'Q', 'B'}) {
        SCOPED_TRACE(letter);
        Receive(Joined(FoldedSubject("windows-1251", WordsOf(text)),
                       {"From: " + QWord("windows-1251", "\xC8\xE2\xE0\xED") + " <ivan@example.ru>"}));
        // On reception the windows-1251 words decode back to the original bytes, blanks included.
        ASSERT_EQ(msg.Subject(), text);
        // The hook sets the charset for the written headers; for Q it leaves the encoding letter
        // as passed, and the checks below confirm Q comes out.
        msg.SetOnInitializeISO([letter](TIdMessage*, TTransfer&, char& encoding, std::string& charSet) {
            charSet = "windows-1251";
            if (letter == 'B')
                encoding = 'B';
        });

        const Lines block = BlockLines(Saved());
        const Lines subject = HeaderLines(block, "Subject");
        // More than four physical lines shows the 300-byte subject really was folded.
        ASSERT_GT(subject.size(), 4u);
        std::string joined;
        for (size_t i = 0; i < subject.size(); ++i) {
            EXPECT_LE(subject[i].size(), 78u) << subject[i];
            if (i > 0) {
                EXPECT_TRUE(TIdHeaderList::IsContinuation(subject[i])) << subject[i];
            }
            // The encoder's own folds stay as it made them, TAB first.
            if (i > 1) {
                EXPECT_EQ(subject[i][0], '\t') << subject[i];
            }
            // substr(8) strips "Subject:"; the blank added after each piece keeps encoded words
            // from adjacent lines apart.
            joined += (i == 0 ? subject[i].substr(8) : subject[i]) + " ";
        }

        // Nothing but encoded words, each labelled windows-1251, and blanks.
        static const std::regex word(R"(=\?([^?]*)\?([^?])\?([^?]*)\?=)");
        std::string decoded;
        std::string between;
        size_t last = 0;
        for (auto it = std::sregex_iterator(joined.begin(), joined.end(), word); it != std::sregex_iterator();
             ++it) {
            // The text between encoded words is gathered so it can be checked to hold blanks only.
            between += joined.substr(last, static_cast<size_t>(it->position()) - last);
            last = static_cast<size_t>(it->position() + it->length());
            EXPECT_EQ((*it)[1], "windows-1251");
            EXPECT_EQ((*it)[2], std::string(1, letter));
            // 75 characters is the RFC 2047 limit for one encoded word.
            EXPECT_LE(it->length(), 75);
            // Words are decoded one by one and concatenated, so equality with text at the end
            // shows the text's blanks are carried inside the encoded words.
            decoded += DecodeHeaderWords(it->str());
        }
        between += joined.substr(last);
        EXPECT_EQ(Trim(between), "");
        EXPECT_EQ(decoded, text);

        const Lines from = HeaderLines(block, "From");
        ASSERT_EQ(from.size(), 1u);
        // substr(6) strips "From: "; the display name comes back as the received bytes, with the
        // address unchanged.
        EXPECT_EQ(DecodeHeaderWords(from[0].substr(6)), "\xC8\xE2\xE0\xED <ivan@example.ru>");
        EXPECT_NE(from[0].find("=?windows-1251?" + std::string(1, letter) + "?"), std::string::npos)
            << from[0];
    }
}

// UTF-8 words are not decoded on reception; the subject keeps them and is
// written as it came, refolded at its blanks.
TEST_F(HeaderFile, LongUtf8SubjectStaysEncoded) {
    std::string utf8;
    for (unsigned char c : CyrillicText()) {
        if (c == ' ') {
            utf8 += ' ';
            continue;
        }
        // Byte 0xC0 + k becomes code point 0x410 + k, written as two UTF-8 bytes: 0x410 gives 0xC0
        // | 0x10 = 0xD0, then 0x80 | 0x10 = 0x90.
        const unsigned code = 0x410 + (c - 0xC0);
        utf8 += static_cast<char>(0xC0 | (code >> 6));
        utf8 += static_cast<char>(0x80 | (code & 0x3F));
    }
    Lines arriving = FoldedSubject("UTF-8", WordsOf(utf8));
    // The arriving lines fold with TAB rather than blank, testing that this fold form is also
    // unfolded.
    for (auto& l : arriving) // folded with TABs this time
        if (l[0] == ' ')
            l[0] = '\t';
    Receive(arriving);
    std::string expected;
    for (const auto& w : WordsOf(utf8))
        expected += (expected.empty() ? "" : " ") + QWord("UTF-8", w);
    ASSERT_EQ(msg.Subject(), expected);

    const Lines subject = HeaderLines(BlockLines(Saved()), "Subject");
    ASSERT_GT(subject.size(), 4u);
    // substr(8) strips "Subject:"; each piece is trimmed and joined with one blank, so different
    // fold points still compare equal.
    std::string unfolded = Trim(subject[0].substr(8));
    for (size_t i = 1; i < subject.size(); ++i) {
        EXPECT_TRUE(TIdHeaderList::IsContinuation(subject[i])) << subject[i];
        unfolded += " " + Trim(subject[i]);
    }
    // The written words, unfolded, must give back the stored subject through the same decoder that
    // leaves UTF-8 words as they are.
    EXPECT_EQ(DecodeHeaderWords(unfolded), msg.Subject());
}

TEST_F(HeaderFile, StrayLineBreaksInValuesNeverEndTheBlock) {
    struct Row {
        const char* what;
        std::string subjectWord; // decoded into the subject
        std::string written;
    } rows[] = {
        {"CR LF", "a=0D=0Ab", "Subject: a  b"},
        {"two LFs", "a=0A=0Ab", "Subject: a  b"},
        {"lone CR", "a=0Db", "Subject: a b"},
        {"CR LF and blank: a fold", "a=0D=0A_b", "Subject: a"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Receive({"Subject: =?iso-8859-1?Q?" + r.subjectWord + "?="});
        const Lines subject = HeaderLines(BlockLines(Saved()), "Subject");
        ASSERT_FALSE(subject.empty());
        // BlockLines has already rejected empty lines; this checks what the first Subject line
        // holds.
        EXPECT_EQ(subject[0], r.written);
    }
}

TEST_F(HeaderFile, BlankOnlyReceivedLinesAreLeftOut) {
    Receive(
        {"Received: from a", "   ", "\tby b", "\t", "Subject: s", "Date: Mon, 5 Jan 2004 10:00:00 +0300"});
    EXPECT_EQ(BlockLines(Saved()),
              (Lines{"Received: from a", "\tby b", "Subject: s", "Date: Mon, 5 Jan 2004 10:00:00 +0300",
                     "X-Priority: 3", "X-Library: Varnok 1.0"}));
}

TEST_F(HeaderFile, WholeMessageAndNoEncode) {
    Receive({"Subject: =?koi8-r?B?8NLJ18XU?=", "X-Priority: 1", "Date: Mon, 5 Jan 2004 10:00:00 +0300"});
    TStringList body;
    body.Add("line one");
    body.Add("");
    body.Add(".dot");
    msg.SetBody(body);
    // The received X-Priority keeps its place and value, so no X-Priority: 3 is generated; only
    // the X-Library line is added.
    const std::string generated =
        "Subject: =?koi8-r?B?8NLJ18XU?=\r\nX-Priority: 1\r\nDate: Mon, 5 Jan 2004 10:00:00 +0300\r\n"
        "X-Library: Varnok 1.0\r\n\r\n";
    // The whole message adds the body lines unchanged and ends them with a line holding a single
    // dot.
    const std::string bodyText = "line one\r\n\r\n.dot\r\n.\r\n";
    struct Row {
        bool noEncode;
        bool headersOnly;
        std::string bytes;
    } rows[] = {
        {false, true, generated},
        {false, false, generated + bodyText},
        {true, true,
         "Subject: =?koi8-r?B?8NLJ18XU?=\r\nX-Priority: 1\r\nDate: Mon, 5 Jan 2004 10:00:00 +0300\r\n\r\n"},
        {true, false,
         "Subject: =?koi8-r?B?8NLJ18XU?=\r\nX-Priority: 1\r\nDate: Mon, 5 Jan 2004 10:00:00 +0300\r\n\r\n" +
             bodyText},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "noEncode " << r.noEncode << ", headersOnly " << r.headersOnly);
        msg.SetNoEncode(r.noEncode);
        TMemoryStream stream;
        // The stream already holds data; the expected result shows WriteToStream appends after it.
        stream.Write("kept|");
        msg.WriteToStream(stream, r.headersOnly);
        EXPECT_EQ(stream.DataString(), "kept|" + r.bytes);
        // Saving to a file gives the same bytes as writing to a stream, for every pair of flags.
        msg.SaveToFile(path, r.headersOnly);
        EXPECT_EQ(ReadWholeFile(path), r.bytes);
    }
}

TEST_F(HeaderFile, FileIsCreatedAnewOrNotAtAll) {
    Receive({"Subject: s", "Date: Mon, 5 Jan 2004 10:00:00 +0300"});
    const std::string expected = "Subject: s\r\nDate: Mon, 5 Jan 2004 10:00:00 +0300\r\nX-Priority: 3\r\n"
                                 "X-Library: Varnok 1.0\r\n\r\n";

    // A longer file in its place is replaced, and a link is not written through.
    WriteWholeFile(path, std::string(1000, 'x'));
    // The old file was 1000 bytes; an exact match shows it is truncated, not overwritten in place.
    EXPECT_EQ(Saved(), expected);
    const std::string target = (folder_ / "target.txt").string();
    WriteWholeFile(target, "untouched");
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
    EXPECT_EQ(Saved(), expected);
    // The link at path is replaced, and its target keeps its content.
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadWholeFile(target), "untouched");

    // Paths that cannot be created: nothing is written.
    for (const std::string& bad :
         {(folder_ / "missing" / "Headers.txt").string(), (folder_ / "dir").string()}) {
        SCOPED_TRACE(bad);
        // create_directory returns false without error when the directory already exists, so
        // running it on both iterations is harmless.
        std::filesystem::create_directory(folder_ / "dir");
        EXPECT_THROW(msg.SaveToFile(bad, true), EFCreateError);
    }
    // The failed save onto the directory path leaves the directory in place.
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "dir"));
}

TEST_F(HeaderFile, UuEncodingRefusesTextParts) {
    Receive({"Subject: s"});
    msg.SetEncoding(TIdMessageEncoding::meUU);
    msg.MessageParts().AddAttachment();
    // With UU encoding, an attachment alone still saves.
    EXPECT_EQ(HeaderLines(BlockLines(Saved()), "Subject"), (Lines{"Subject: s"}));

    msg.MessageParts().AddText();
    try {
        msg.SaveToFile(path, true);
        // Reached only if the save with a text part did not throw.
        FAIL() << "no exception";
    } catch (const EIdMessageException& e) {
        EXPECT_EQ(e.Message(), "Invalid Encoding. UU only allows Body and Attachments");
    }
    // The file had been created when generation failed: it stays, empty.
    EXPECT_EQ(ReadWholeFile(path), "");
}
