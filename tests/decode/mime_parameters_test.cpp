// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Content-Type and Content-Disposition parameters as today's mail software
// writes them: the file name "Договор.pdf" from Gmail, Outlook, Thunderbird,
// Apple Mail, Python, Go and a KOI8-R mailer, and the broken forms around them.

#include "decode/MimeParameters.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

using namespace varnok;

namespace {

// Windows-1251 bytes of the file name that most cases expect, whichever charset and encoding the
// header value used.
const std::string kContract = Utf8ToCp1251("Договор.pdf");
// Stands for an absent parameter, so that absent and present results can be compared as plain
// strings in one EXPECT_EQ.
const char* const kAbsent = "(absent)";

// Turns std::nullopt into kAbsent; a present but empty value stays empty, so an empty name and a
// missing one remain distinguishable.
std::string Shown(const std::optional<std::string>& text) {
    return text ? *text : kAbsent;
}

TEST(MimeParameterText, FileNamesAsMailSoftwareWritesThem) {
    // The constructor lets a brace-initialised row leave out utf8, which then defaults to empty
    // and means "same text as expected".
    struct TCase {
        TCase(const char* what_, const char* value_, const char* name_, std::string expected_,
              std::string utf8_ = {})
            : what(what_), value(value_), name(name_), expected(std::move(expected_)),
              utf8(std::move(utf8_)) {}
        const char* what;
        const char* value;
        const char* name;
        std::string expected; // kAbsent when the value has no such parameter
        std::string utf8;     // read into UTF-8, where Windows-1251 lacks a character
    };
    // Rows are grouped by how the name is written: encoded words, RFC 2231 values and their
    // numbered pieces, raw 8-bit bytes, then the parameter parsing itself.
    const TCase cases[] = {
        // Encoded words in a quoted value.
        {"Gmail, Outlook, Yandex: a UTF-8 base64 word",
         "attachment; filename=\"=?UTF-8?B?0JTQvtCz0L7QstC+0YAucGRm?=\"", "filename", kContract},
        {"a KOI8-R mailer", "attachment; filename=\"=?koi8-r?B?5M/Hz9fP0i5wZGY=?=\"", "filename", kContract},
        {"a lower-case Q word",
         "attachment; filename=\"=?utf-8?q?=D0=94=D0=BE=D0=B3=D0=BE=D0=B2=D0=BE=D1=80.pdf?=\"", "filename",
         kContract},
        {"Outlook's long name: two words folded, the blank between them goes",
         "application/pdf; name=\"=?utf-8?B?0JTQvtCz?= =?utf-8?B?0L7QstC+0YAucGRm?=\"", "name", kContract},
        {"a word in an unquoted value",
         "attachment; filename==?UTF-8?B?0JTQvtCz0L7QstC+0YAucGRm?=", "filename", kContract},
        {"a broken Q word leaves the name as written", "attachment; filename=\"=?utf-8?Q?a=,,b.pdf?=\"",
         "filename", "=?utf-8?Q?a=,,b.pdf?="},
        // RFC 2231.
        {"Thunderbird, Apple Mail, Python, Go",
         "attachment; filename*=UTF-8''%D0%94%D0%BE%D0%B3%D0%BE%D0%B2%D0%BE%D1%80.pdf", "filename",
         kContract},
        {"a language tag", "attachment; filename*=utf-8'ru-RU'%D0%94%D0%BE%D0%B3%D0%BE%D0%B2%D0%BE%D1%80.pdf",
         "filename", kContract},
        {"Windows-1251 escapes", "attachment; filename*=windows-1251''%C4%EE%E3%EE%E2%EE%F0.pdf", "filename",
         kContract},
        {"a Latin name: what Windows-1251 lacks is \"?\"", "attachment; filename*=iso-8859-1'de'M%FCller.txt",
         "filename", "M?ller.txt", "Müller.txt"},
        {"a Chinese name with an emoji", "attachment; filename=\"=?UTF-8?B?5oql5ZGKIPCfjokucGRm?=\"",
         "filename", "?? ?.pdf", "报告 🎉.pdf"},
        {"continuations, Thunderbird's and nodemailer's long names",
         "attachment;\r\n filename*0*=UTF-8''%D0%94%D0%BE%D0%B3;\r\n "
         "filename*1*=%D0%BE%D0%B2%D0%BE%D1%80.pdf",
         "filename", kContract},
        {"continuations out of order",
         "attachment; filename*1*=%D0%BE%D0%B2%D0%BE%D1%80.pdf; filename*0*=UTF-8''%D0%94%D0%BE%D0%B3",
         "filename", kContract},
        {"plain and extended pieces mixed",
         "attachment; filename*0*=UTF-8''%D0%94%D0%BE%D0%B3%D0%BE%D0%B2%D0%BE%D1%80; filename*1=\".pdf\"",
         "filename", kContract},
        {"a plain first piece", "attachment; filename*0=\"Report \"; filename*1*=%D0%94.pdf", "filename",
         Utf8ToCp1251("Report Д.pdf")},
        {"a missing piece is skipped", "attachment; filename*0*=UTF-8''%D0%94; filename*2*=.pdf", "filename",
         Utf8ToCp1251("Д.pdf")},
        {"without piece 0 the pieces are unlabelled", "attachment; filename*1*=%D0%94%D0%BE%D0%B3.pdf",
         "filename", Utf8ToCp1251("Дог.pdf")},
        {"the first piece of a number wins",
         "attachment; filename*0*=UTF-8''%D0%94; filename*0*=UTF-8''x; filename*1=.pdf", "filename",
         Utf8ToCp1251("Д.pdf")},
        {"the RFC 2231 form wins over the plain one, written after it",
         "attachment; filename=\"Dogovor.pdf\"; "
         "filename*=UTF-8''%D0%94%D0%BE%D0%B3%D0%BE%D0%B2%D0%BE%D1%80.pdf",
         "filename", kContract},
        {"the RFC 2231 form wins over the plain one, written before it",
         "attachment; filename*=UTF-8''%D0%94%D0%BE%D0%B3%D0%BE%D0%B2%D0%BE%D1%80.pdf; "
         "filename=\"Dogovor.pdf\"",
         "filename", kContract},
        {"a quoted RFC 2231 value", "attachment; filename*=\"UTF-8''%D0%94.pdf\"", "filename",
         Utf8ToCp1251("Д.pdf")},
        {"percent escapes cut short stay", "attachment; filename*=UTF-8''a%D.pdf%G1%", "filename",
         "a%D.pdf%G1%"},
        {"no charset: valid UTF-8 is UTF-8", "attachment; filename*=''%D0%94.pdf", "filename",
         Utf8ToCp1251("Д.pdf")},
        {"an unknown charset: valid UTF-8 is UTF-8", "attachment; filename*=x-unknown''%D0%94.pdf",
         "filename", Utf8ToCp1251("Д.pdf")},
        {"an unknown charset: other bytes are Windows-1251", "attachment; filename*=x-unknown''%C4%EE%E3.pdf",
         "filename", Utf8ToCp1251("Дог.pdf")},
        {"no apostrophes: the whole value is escapes", "attachment; filename*=%D0%94.pdf", "filename",
         Utf8ToCp1251("Д.pdf")},
        // 8-bit bytes written straight into the value.
        {"UTF-8 bytes", "attachment; filename=\"Договор.pdf\"", "filename", kContract},
        {"UTF-8 bytes beyond Windows-1251", "attachment; filename=\"Łódź.pdf\"", "filename", "??d?.pdf",
         "Łódź.pdf"},
        {"Windows-1251 bytes", "attachment; filename=\"\xC4\xEE\xE3\xEE\xE2\xEE\xF0.pdf\"", "filename",
         kContract},
        // Parameters found as parameters.
        {"any case", "ATTACHMENT; FILENAME=\"X.PDF\"", "filename", "X.PDF"},
        {"quoted escapes", "attachment; filename=\"a\\\"b\\\\c; d.txt\"", "filename", "a\"b\\c; d.txt"},
        {"a cut quoted string runs to the end", "attachment; filename=\"open.pdf", "filename", "open.pdf"},
        {"an unquoted value ends at the next parameter", "attachment; filename=a.txt ; size=10", "filename",
         "a.txt"},
        {"an empty value is there, empty", "attachment; filename=\"\"", "filename", ""},
        {"not a name inside another name", "attachment; xfilename=\"no.txt\"", "filename", kAbsent},
        {"not a name inside a value", "attachment; note=\"filename=no.txt\"", "filename", kAbsent},
        {"not the name of filename", "attachment; filename=\"f.txt\"", "name", kAbsent},
        {"name after charset", "text/plain; charset=\"utf-8\"; name=b.txt", "name", "b.txt"},
        {"a piece without \"=\" is skipped", "attachment; inline; filename=c.txt", "filename", "c.txt"},
        {"no parameters", "attachment", "filename", kAbsent},
        {"a boundary that holds NAME", "multipart/related; boundary=\"=_NAME_1\"", "name", kAbsent},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Called without a target, the result is Windows-1251, as the expected texts show.
        EXPECT_EQ(Shown(MimeParameterText(c.value, c.name)), c.expected);
        const std::string utf8 = Shown(MimeParameterText(c.value, c.name, TTextTarget::Utf8));
        // An empty utf8 means the expected text converted to UTF-8; this also covers kAbsent,
        // because "(absent)" is plain ASCII and converts unchanged.
        EXPECT_EQ(utf8, c.utf8.empty() ? Cp1251ToUtf8(c.expected) : c.utf8);
        // Converting the UTF-8 result back must equal the Windows-1251 result, so Utf8ToCp1251 has
        // to turn characters Windows-1251 lacks into "?", as "Müller.txt" becomes "M?ller.txt".
        EXPECT_EQ(Utf8ToCp1251(utf8), c.expected);
    }
}

// Parameters come back in the order written, after the leading media type; the empty piece between
// two ";" and "bare", which has no "=", yield no entry, leaving three.
TEST(MimeParameters, ReadInOrderWithQuotesUndone) {
    const auto parameters =
        MimeParameters("multipart/mixed ; boundary=\"a;b\" ;charset = utf-8; ; bare; x*0*=UTF-8''%41");
    // ASSERT ends the test here on a wrong count, so the indexed checks below never read past the
    // end of the result.
    ASSERT_EQ(parameters.size(), 3u);
    EXPECT_EQ(parameters[0].Name, "boundary");
    // The quotes are removed, and the ";" inside them stays part of the value instead of ending
    // the parameter.
    EXPECT_EQ(parameters[0].Value, "a;b");
    EXPECT_EQ(parameters[1].Name, "charset");
    // Blanks around the "=" and before the next ";" are trimmed from both the name and the value.
    EXPECT_EQ(parameters[1].Value, "utf-8");
    EXPECT_EQ(parameters[2].Name, "x*0*");
    // An RFC 2231 name keeps its "*0*" suffix and its value stays undecoded here; joining and
    // decoding the pieces happens only in MimeParameterText, as the cases above show.
    EXPECT_EQ(parameters[2].Value, "UTF-8''%41");
}

TEST(MimeParameters, AtMostTheLimitAreRead) {
    // MaxMimeParameters + 5 parameters p0, p1 and so on come ahead of the filename, so the
    // filename sits past the limit.
    std::string value = "attachment";
    for (size_t i = 0; i < MaxMimeParameters + 5; ++i)
        value += "; p" + std::to_string(i) + "=v";
    value += "; filename=late.txt";
    // Reading stops once the limit is reached, counting from the first parameter.
    EXPECT_EQ(MimeParameters(value).size(), MaxMimeParameters);
    // The filename lies beyond the limit, so the lookup finds nothing at all rather than finding
    // it late.
    EXPECT_EQ(MimeParameterText(value, "filename"), std::nullopt);
    // A piece numbered past the limit is no piece of the name.
    EXPECT_EQ(Shown(MimeParameterText("a; f*0=x; f*" + std::to_string(MaxParameterSections) + "=y", "f")),
              "x");
}

TEST(ReadUnlabelled, Utf8WhenWellFormedElseWindows1251) {
    // ASCII is well-formed UTF-8, so it comes back unchanged.
    EXPECT_EQ(ReadUnlabelled("plain.txt"), "plain.txt");
    // Well-formed UTF-8 is read as UTF-8 and converted to its Windows-1251 bytes.
    EXPECT_EQ(ReadUnlabelled("Привет"), Utf8ToCp1251("Привет"));
    // One ill-formed sequence makes the whole text Windows-1251.
    EXPECT_EQ(ReadUnlabelled("\xCF\xF0\xE8\xE2\xE5\xF2"), "\xCF\xF0\xE8\xE2\xE5\xF2");
    // "Пр" is valid UTF-8 but the lone 0xE8 is not, so every byte, those of "Пр" included, is
    // taken as a Windows-1251 byte and the text comes back unchanged.
    EXPECT_EQ(ReadUnlabelled("Пр\xE8"), "Пр\xE8");
    // Into UTF-8: well-formed UTF-8 as it is, anything else read as Windows-1251.
    EXPECT_EQ(ReadUnlabelled("Łódź 🎉", TTextTarget::Utf8), "Łódź 🎉");
    // The six bytes fail as UTF-8, so they are read as Windows-1251 and come out as the UTF-8
    // "Привет".
    EXPECT_EQ(ReadUnlabelled("\xCF\xF0\xE8\xE2\xE5\xF2", TTextTarget::Utf8), "Привет");
}

} // namespace
