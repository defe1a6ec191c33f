// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// MIME part decoder: start detection, part headers, classification and file
// names, boundaries, transfer decoding, and whole messages read through the
// body reader from fixture files.

#include "reception/MimePartDecoder.h"

#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "reception/LineSource.h"
#include "reception/MessageClient.h"
#include "reception/ReceptionTestSupport.h"
#include "support/LocalReception.h"
#include "support/PartExpectations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

using namespace varnok;

namespace {

std::string Cp(const char* utf8) {
    return Utf8ToCp1251(utf8);
}

std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}

const std::string FourBytes("\x00\x01\x02\x03", 4);

std::string Lines(std::initializer_list<const char*> lines) {
    std::string wire;
    for (const char* line : lines)
        wire.append(line).append("\r\n");
    return wire;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string wire;
    for (const std::string& line : lines)
        wire.append(line).append("\r\n");
    return wire;
}

// The part decoders of these tests: the MIME decoder alone.
const TIdMessageDecoderList& MimeOnly() {
    static TIdMessageDecoderList list;
    [[maybe_unused]] static const bool registered =
        (list.RegisterDecoder("MIME", std::make_unique<TIdMessageDecoderInfoMIME>()), true);
    return list;
}

// Records every write, so a test sees how content reached the destination.
class TRecordingStream : public TStream {
  public:
    void Write(const void* buffer, size_t count) override {
        writes.emplace_back(static_cast<const char*>(buffer), count);
    }
    size_t Read(void*, size_t) override { return 0; }
    int64_t Size() const override { return 0; }
    int64_t Position() const override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    using TStream::Write;

    std::vector<std::string> writes;
};

// ---------------------------------------------------------------------------
// Whole messages

struct TFixtureCase {
    const char* file;
    std::vector<std::string> body;
    std::vector<TExpectedPart> parts;
    int boundariesLeft;
};

TEST(MimeDecoderMessages, FixturesYieldTheirBodyAndParts) {
    const std::vector<TFixtureCase> cases = {
        // Single part, base64: the whole body is one text part, the blank
        // line between base64 lines is skipped.
        {"mime_single_base64.eml", {}, {{'T', "", "", Cp("Привет, мир!\r\nВторая строка\r\n")}}, 0},
        // Single part, base64 in capitals, named by its Content-Type: one
        // attachment holding exactly the encoded bytes.
        {"mime_single_base64_file.eml", {}, {{'A', "", "data.bin", AllBytes()}}, 0},
        // Single part, quoted-printable: the empty first line is kept, a
        // doubled dot loses one, and "--" / "----" are content because no
        // boundary is in force.
        {"mime_single_qp.eml",
         {},
         {{'T', "", "", "\r\nLine one \r\nlongline\r\n.dot\r\n--\r\n----\r\na=b\r\n"}},
         0},
        // Plain text: nothing is a part; dashes stay body lines.
        {"mime_plain_dashes.eml", {"Hello", "--", "Signature", "----", ".", "..", ".x"}, {}, 0},
        // Alternative inside mixed: the container, its two parts, then the
        // outer attachment; the disposition's file name wins over the
        // Content-Type's name.
        {"mime_nested.eml",
         {"This is a multi-part message in MIME format.", "", "", "Epilogue line"},
         {{'T', "multipart/alternative; boundary=\"inner-2\"", "", "Inner preamble\r\n\r\n"},
          {'T', "text/plain; charset=utf-8", "", "Plain text joined\r\n"},
          {'T', "text/html; charset=utf-8", "", "<p>x</p>\r\n.hidden\r\n"},
          {'A', "application/octet-stream; name=\"a.bin\"", "report.pdf", FourBytes}},
         0},
        // A nested multipart as the last part: the enclosing closing line and
        // the epilogue are left to the body, and its boundary stays.
        {"mime_nested_last.eml",
         {"--mixed--", "Epilogue"},
         {{'T', "text/plain", "", "First\r\n"},
          {'T', "multipart/alternative; boundary=alt", "", ""},
          {'T', "text/plain", "", "Second\r\n"},
          {'T', "text/html", "", "<b>Third</b>\r\n"}},
         1},
        // No closing boundary: the last part ends at the end of the message.
        {"mime_missing_close.eml",
         {"Preamble"},
         {{'T', "text/plain", "", "Hello\r\n"}, {'A', "application/octet-stream", "", AllBytes()}},
         1},
        // Cut off after a boundary line: the header that never came makes no
        // part, the parts before stay.
        {"mime_cut_after_boundary.eml",
         {"Preamble"},
         {{'T', "text/plain", "", "Hello\r\n"}, {'A', "application/octet-stream", "all.bin", AllBytes()}},
         1},
        // Base64 lines cut without regard to the groups, one with a trailing
        // blank; a part's leftover is dropped at its end.
        {"mime_base64_uneven_lines.eml",
         {"Preamble"},
         {{'A', "application/octet-stream", "all.bin", AllBytes()},
          {'A', "application/octet-stream", "four.bin", FourBytes},
          {'T', "text/plain", "", "Hello wor\r\n"}},
         0},
        // A multipart whose own transfer encoding is 8bit: every part still
        // has its header read and its content decoded.
        {"mime_8bit_multipart.eml",
         {},
         {{'T', "text/plain; charset=windows-1251", "", Cp("Текст в 8bit\r\n")},
          {'A', "application/octet-stream; name=\"tiny.bin\"", "tiny.bin", FourBytes}},
         0},
        // Classification and file names.
        {"mime_filenames.eml",
         {},
         {// inline with a filename, no name in the Content-Type: text
          {'T', "image/gif", "", "GIF89a\r\n"},
          // quoted, followed by a parameter
          {'A', "text/plain", "my report.txt", "one\r\n"},
          // unquoted, followed by a parameter
          {'A', "text/plain", "a.txt", "two\r\n"},
          // a name in the Content-Type alone
          {'A', "text/plain; name=b.txt", "b.txt", "three\r\n"},
          // attachment without any name
          {'A', "application/octet-stream", "", "four\r\n"},
          // an encoded word
          {'A', "text/plain", Cp("Отчёт.txt"), "five\r\n"},
          // a folded header
          {'A', "text/plain", "folded.txt", "six\r\n"},
          // no blank after the colons
          {'A', "application/octet-stream;name=\"tight.bin\"", "tight.bin", FourBytes}},
         0},
    };
    for (const TFixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        TIdMessage message;
        TLocalReception receiver(&MimeOnly(), test::LoadFixture(c.file));
        receiver.Retrieve(message);
        EXPECT_EQ(message.Body().Lines(), c.body);
        ExpectParts(message, c.parts);
        EXPECT_EQ(message.BoundaryStack().Count(), c.boundariesLeft);
    }
}

TEST(MimeDecoderMessages, BoundaryLinesMatchInAnyCaseWithTrailingBlanks) {
    struct TCase {
        const char* opening;
        const char* closing;
    };
    const TCase cases[] = {
        {"--abc-1", "--ABC-1--"},
        {"--Abc-1 ", "--Abc-1-- \t"},
        {"--ABC-1\t\t", "--abc-1--"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.opening) + " / " + c.closing);
        TIdMessage message;
        // Lines that merely resemble a boundary line are content.
        TLocalReception receiver(&MimeOnly(),
                                 Lines({"Content-Type: multipart/mixed; boundary=\"Abc-1\"", "", c.opening,
                                        "Content-Type: text/plain", "", "inside", "--Abc-1x", " --Abc-1",
                                        "--Abc-1 -", "--Abc-1---", c.closing, "after", "."}));
        receiver.Retrieve(message);
        ExpectParts(message, {{'T', "text/plain", "",
                               "inside\r\n--Abc-1x\r\n --Abc-1\r\n--Abc-1 -\r\n--Abc-1---\r\n"}});
        EXPECT_EQ(message.Body().Lines(), std::vector<std::string>{"after"});
        EXPECT_EQ(message.BoundaryStack().Count(), 0);
    }
}

TEST(MimeDecoderMessages, LeadingDotIsRemovedFromEveryContentLine) {
    TIdMessage message;
    TLocalReception receiver(
        &MimeOnly(),
        Lines({"Content-Type: multipart/mixed; boundary=d", "", "--d", "", "..", "...", "..x", ".x", "--d",
               "Content-Transfer-Encoding: quoted-printable", "", "..=41", "...", "--d--", "."}));
    receiver.Retrieve(message);
    ExpectParts(message, {{'T', "", "", ".\r\n..\r\n.x\r\nx\r\n"}, {'T', "", "", ".A\r\n..\r\n"}});
}

// Base64 content is one stream however its lines are cut, in a part of a
// multipart and as the whole body of a single-part message alike.
TEST(MimeDecoderMessages, Base64LinesOfAnyLengthDecodeAsOneStream) {
    const std::string bytes = test::PatternBytes(1000, 3);
    const std::string single = test::Base64Lines(bytes);
    std::string encoded;
    for (char c : single) {
        if (c != '\r' && c != '\n')
            encoded += c;
    }
    for (size_t length : {76, 75, 77, 57, 13, 1}) {
        std::vector<std::string> lines;
        for (size_t i = 0; i < encoded.size(); i += length)
            lines.push_back(encoded.substr(i, length));
        const std::vector<std::string> wires = {
            "Content-Type: multipart/mixed; boundary=z\r\n\r\n--z\r\n\r\nkept\r\n--z\r\n"
            "Content-Type: application/octet-stream; name=p.bin\r\nContent-Transfer-Encoding: "
            "base64\r\n\r\n" +
                Join(lines) + "--z\r\n\r\nafter\r\n--z--\r\n.\r\nNEXT\r\n",
            "Content-Type: application/octet-stream; name=p.bin\r\nContent-Transfer-Encoding: "
            "base64\r\n\r\n" +
                Join(lines) + ".\r\nNEXT\r\n",
        };
        for (size_t i = 0; i < wires.size(); ++i) {
            SCOPED_TRACE("lines of " + std::to_string(length) +
                         (i == 0 ? " in a multipart" : " in a single part"));
            TIdMessage message;
            TLocalReception receiver(&MimeOnly(), wires[i]);
            receiver.Retrieve(message);
            if (i == 0)
                ExpectParts(
                    message,
                    {{'T', "", "", "kept\r\n"}, {'A', {}, "p.bin", bytes}, {'T', "", "", "after\r\n"}});
            else
                ExpectParts(message, {{'A', {}, "p.bin", bytes}});
            EXPECT_EQ(receiver.NextLine(), "NEXT");
        }
    }
}

// What is left over at the end of a part (the boundary line, the closing
// boundary line, the end of the message) makes no bytes and is dropped, so
// the next part starts clean; an uneven line loses its trailing blanks.
TEST(MimeDecoderMessages, Base64LeftoverAtThePartsEndIsDropped) {
    struct TCase {
        std::vector<const char*> lines;
        std::string bytes;
    };
    const std::string sevenBytes("\x00\x01\x02\x03\x00\x01\x02", 7);
    const std::vector<TCase> cases = {
        {{"AAECAw==", "AAECA"}, sevenBytes},    {{"AAECAw==", "AAECAw"}, sevenBytes},
        {{"AAECAw==", "AAECAw="}, sevenBytes},  {{"AAE", "CAw=="}, FourBytes},
        {{"AAECA ", "w=="}, FourBytes},         {{"AAECA \t", "", "w==  "}, FourBytes},
        {{"AAE", "", "CAw==", "A"}, FourBytes},
    };
    for (const TCase& c : cases) {
        std::string content;
        for (const char* line : c.lines)
            content.append(line).append("\r\n");
        // Each leftover would spoil the next part's "QUJD" if it were kept.
        const std::string wires[] = {
            "Content-Type: multipart/mixed; boundary=z\r\n\r\n--z\r\n"
            "Content-Type: application/octet-stream; name=a.bin\r\nContent-Transfer-Encoding: "
            "base64\r\n\r\n" +
                content +
                "--z\r\nContent-Type: application/octet-stream; name=b.bin\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n" +
                content + "--z--\r\nepilogue\r\n.\r\nNEXT\r\n",
            "Content-Type: application/octet-stream; name=a.bin\r\nContent-Transfer-Encoding: "
            "base64\r\n\r\n" +
                content + ".\r\nNEXT\r\n",
        };
        for (size_t i = 0; i < std::size(wires); ++i) {
            SCOPED_TRACE(content + (i == 0 ? " in a multipart" : " in a single part"));
            TIdMessage message;
            TLocalReception receiver(&MimeOnly(), wires[i]);
            receiver.Retrieve(message);
            if (i == 0) {
                ExpectParts(message, {{'A', {}, "a.bin", c.bytes}, {'A', {}, "b.bin", "ABC" + c.bytes}});
                EXPECT_EQ(message.Body().Lines(), std::vector<std::string>{"epilogue"});
            } else {
                ExpectParts(message, {{'A', {}, "a.bin", c.bytes}});
            }
            EXPECT_EQ(receiver.NextLine(), "NEXT");
        }
    }
}

// A multipart cut off inside a part header (its last boundary never came):
// the parts read before stay, the cut-off header makes no part, and the next
// message on the same source is read in step.
TEST(MimeDecoderMessages, MessageEndingInsideAPartHeaderKeepsTheEarlierParts) {
    const std::vector<std::vector<const char*>> cuts = {
        {},
        {"Content-Type: text/plain"},
        {"Content-Type: multipart/alternative;", "\tboundary=inner"},
        {"Content-Disposition: attachment; filename=late.bin", "Content-Transfer-Encoding: base64"},
    };
    for (const auto& cut : cuts) {
        std::string wire =
            Lines({"Subject: cut", "Content-Type: multipart/mixed; boundary=h", "", "Preamble", "--h", "",
                   "first", "--h", "Content-Type: application/octet-stream; name=f.bin",
                   "Content-Transfer-Encoding: base64", "", "AAECAw==", "--h"});
        for (const char* line : cut)
            wire.append(line).append("\r\n");
        wire += Lines({".", "Subject: second", "", "second body", ".", "after the messages"});
        SCOPED_TRACE(wire);

        TLocalReception receiver(&MimeOnly(), wire);
        TIdMessage message;
        receiver.Retrieve(message);
        EXPECT_EQ(message.Body().Lines(), std::vector<std::string>{"Preamble"});
        ExpectParts(message, {{'T', "", "", "first\r\n"}, {'A', {}, "f.bin", FourBytes}});
        // The cut-off header pushed no boundary.
        EXPECT_EQ(message.BoundaryStack().Count(), 1);

        TIdMessage second;
        receiver.Retrieve(second);
        EXPECT_EQ(second.Subject(), "second");
        EXPECT_EQ(second.Body().Lines(), std::vector<std::string>{"second body"});
        EXPECT_EQ(second.MessageParts().Count(), 0);
        EXPECT_EQ(receiver.NextLine(), "after the messages");
    }
}

// ---------------------------------------------------------------------------
// The decoder's steps on their own

TEST(MimeDecoderUnits, BoundaryLineRecognition) {
    struct TCase {
        const char* line;
        const char* boundary;
        const char* suffix;
        bool expected;
    };
    const TCase cases[] = {
        {"--ABC", "ABC", "", true},
        {"--abc", "ABC", "", true},
        {"--abc \t ", "ABC", "", true},
        {"--abc--", "ABC", "--", true},
        {"--abc-- ", "ABC", "--", true},
        {"--abc--", "ABC", "", false},
        {"--abcd", "ABC", "", false},
        {"--ab", "ABC", "", false},
        {" --abc", "ABC", "", false},
        {"-abc", "ABC", "", false},
        {"--abc", "ABC", "--", false},
        {"--abc-", "ABC", "--", false},
        // Without a boundary in force, no line is a boundary line.
        {"--", "", "", false},
        {"----", "", "--", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " | " + c.boundary + " | " + c.suffix);
        EXPECT_EQ(IsMimeBoundaryLine(c.line, c.boundary, c.suffix), c.expected);
    }
}

TEST(MimeDecoderUnits, StartDetection) {
    enum class TResult { None, Part, WholeBody };
    struct TCase {
        const char* boundary; // pushed as the message's own, empty for none
        const char* transferEncoding;
        const char* line;
        TResult expected;
    };
    const TCase cases[] = {
        {"B1", "", "--b1", TResult::Part},
        {"B1", "7bit", "--B1  ", TResult::Part},
        {"B1", "", "--B1--", TResult::None},
        {"B1", "", "text", TResult::None},
        {"", "", "--", TResult::None},
        {"", "8bit", "--", TResult::None},
        {"", "7bit", "----", TResult::None},
        {"", "base64", "QUJD", TResult::WholeBody},
        {"", "BASE64", "", TResult::WholeBody},
        {"", "Quoted-Printable", "begin 644 a.txt", TResult::WholeBody},
        {"", " base64 ", "--", TResult::WholeBody},
        {"", "8bit", "x", TResult::None},
        {"", "binary", "x", TResult::None},
        // The boundary test comes first.
        {"B1", "quoted-printable", "--B1", TResult::Part},
        {"B1", "quoted-printable", "preamble", TResult::WholeBody},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.boundary) + " | " + c.transferEncoding + " | " + c.line);
        TIdMessage message;
        message.BoundaryStack().PushBoundary(c.boundary);
        message.SetContentTransferEncoding(c.transferEncoding);
        TIdMessageDecoderInfoMIME factory;
        std::unique_ptr<TIdMessageDecoder> decoder = factory.DetectStart(message, c.line);
        if (c.expected == TResult::None) {
            EXPECT_EQ(decoder, nullptr);
            continue;
        }
        auto* mime = dynamic_cast<TIdMessageDecoderMIME*>(decoder.get());
        ASSERT_NE(mime, nullptr);
        EXPECT_EQ(&mime->Message(), &message);
        EXPECT_EQ(mime->PartBoundary(), c.boundary);
        EXPECT_EQ(mime->WholeBodyEncoded(), c.expected == TResult::WholeBody);
        EXPECT_EQ(mime->HasPendingFirstLine(), c.expected == TResult::WholeBody);
        EXPECT_EQ(mime->PendingFirstLine(), c.expected == TResult::WholeBody ? c.line : "");
    }
}

TEST(MimeDecoderUnits, ClassifyPart) {
    struct TCase {
        const char* contentType;
        const char* disposition;
        TIdPartKind kind;
        std::string fileName;
    };
    const TCase cases[] = {
        {"text/plain; charset=koi8-r", "", TIdPartKind::PartText, ""},
        {"text/plain; name=a.txt", "", TIdPartKind::PartAttachment, "a.txt"},
        {"TEXT/PLAIN; NAME=\"A B.TXT\"", "", TIdPartKind::PartAttachment, "A B.TXT"},
        {"application/octet-stream", "attachment", TIdPartKind::PartAttachment, ""},
        {"application/octet-stream", "Attachment ; size=3", TIdPartKind::PartAttachment, ""},
        {"image/png", "inline; filename=\"pic.png\"", TIdPartKind::PartText, ""},
        {"image/png; name=\"n.png\"", "inline; filename=\"pic.png\"", TIdPartKind::PartAttachment, "pic.png"},
        {"application/pdf", "attachment; filename=\"r 1.pdf\"; size=10", TIdPartKind::PartAttachment,
         "r 1.pdf"},
        {"application/pdf", "attachment; filename=a.txt; size=10", TIdPartKind::PartAttachment, "a.txt"},
        {"application/pdf", "attachment; filename=a.txt ", TIdPartKind::PartAttachment, "a.txt"},
        {"application/pdf", "ATTACHMENT; FILENAME=\"X.PDF\"", TIdPartKind::PartAttachment, "X.PDF"},
        {"application/pdf", "attachment; filename=\"open.pdf", TIdPartKind::PartAttachment, "open.pdf"},
        // An empty filename falls back to the Content-Type's name.
        {"text/plain; name=\"b.txt\"", "attachment; filename=", TIdPartKind::PartAttachment, "b.txt"},
        {"text/plain", "attachment; filename=\"=?windows-1251?B?zvL3uPIudHh0?=\"",
         TIdPartKind::PartAttachment, Cp("Отчёт.txt")},
        // RFC 2231 names, in the disposition and in the Content-Type.
        {"text/plain", "attachment; filename*=utf-8''a.txt", TIdPartKind::PartAttachment, "a.txt"},
        {"application/pdf; name*=UTF-8''%D0%94%D0%BE%D0%B3%D0%BE%D0%B2%D0%BE%D1%80.pdf", "",
         TIdPartKind::PartAttachment, Cp("Договор.pdf")},
        {"application/pdf; name*0*=UTF-8''%D0%94; name*1=.pdf", "inline", TIdPartKind::PartAttachment,
         Cp("Д.pdf")},
        {"application/pdf", "inline; filename*=UTF-8''x.pdf", TIdPartKind::PartText, ""},
        // Thunderbird: an encoded word in the name, RFC 2231 in the filename.
        {"application/pdf; name=\"=?UTF-8?B?0JTQvtCz0L7QstC+0YAucGRm?=\"",
         "attachment; filename*=UTF-8''%D0%94%D0%BE%D0%B3%D0%BE%D0%B2%D0%BE%D1%80.pdf",
         TIdPartKind::PartAttachment, Cp("Договор.pdf")},
        {"application/pdf; name=\"=?UTF-8?B?0JTQvtCz0L7QstC+0YAucGRm?=\"", "attachment",
         TIdPartKind::PartAttachment, Cp("Договор.pdf")},
        // "NAME" anywhere in the Content-Type makes an attachment, even in a
        // boundary; but a boundary names no file.
        {"multipart/related; boundary=\"=_NAME_1\"", "", TIdPartKind::PartAttachment, ""},
        {"text/plain; xname=a.txt", "", TIdPartKind::PartAttachment, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.contentType) + " | " + c.disposition);
        TIdMessage message;
        TIdMessageDecoderMIME decoder(message);
        decoder.ClassifyPart(c.contentType, c.disposition);
        EXPECT_EQ(decoder.PartKind(), c.kind);
        EXPECT_EQ(decoder.PartFileName(), c.fileName);
    }
}

TEST(MimeDecoderUnits, PartHeaderEntriesAndBoundaryPush) {
    TIdMessage message;
    message.BoundaryStack().PushBoundary("OUTER");
    TMemoryStream stream;
    stream.Write(Lines({" orphan continuation", "Content-Type: multipart/alternative;", "\tboundary=\"In-1\"",
                        "X-Note: a: b", "Content-Type: text/plain", "Bare line", "", "--in-1"}));
    stream.Seek(0, TSeekOrigin::Beginning);
    TIdStreamLineSource source(stream);
    TIdMessageDecoderMIME decoder(message);
    decoder.SetLineSource(source);
    EXPECT_EQ(decoder.PartBoundary(), "OUTER");

    decoder.ReadPartHeader();
    EXPECT_EQ(decoder.PartHeaders().Lines(),
              (std::vector<std::string>{"orphan continuation",
                                        "Content-Type=multipart/alternative; boundary=\"In-1\"",
                                        "X-Note=a: b", "Content-Type=text/plain", "Bare line"}));
    // The first Content-Type wins; its boundary is pushed and ends this part.
    EXPECT_EQ(decoder.PartBoundary(), "IN-1");
    EXPECT_EQ(message.BoundaryStack().CurrentBoundary(), "IN-1");
    EXPECT_EQ(message.BoundaryStack().Count(), 2);
    EXPECT_EQ(decoder.PartKind(), TIdPartKind::PartText);

    // The next line opens the first inner part: nothing is written, and the
    // new decoder ends at the inner boundary too.
    TRecordingStream out;
    bool messageEnd = true;
    std::unique_ptr<TIdMessageDecoder> next = decoder.ReadPartBody(out, messageEnd);
    EXPECT_FALSE(messageEnd);
    EXPECT_TRUE(out.writes.empty());
    auto* inner = dynamic_cast<TIdMessageDecoderMIME*>(next.get());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->PartBoundary(), "IN-1");
    EXPECT_FALSE(inner->WholeBodyEncoded());
}

TEST(MimeDecoderUnits, EndOfMessageInsideHeaderIsReported) {
    struct TCase {
        std::vector<const char*> lines;
        bool endedInHeader;
        TIdPartKind kind;
    };
    const std::vector<TCase> cases = {
        {{"."}, true, TIdPartKind::PartUnknown},
        {{"Content-Disposition: attachment", "."}, true, TIdPartKind::PartUnknown},
        {{"Content-Disposition: attachment", "", "."}, false, TIdPartKind::PartAttachment},
        {{"", "."}, false, TIdPartKind::PartText},
        // Only the line "." ends the message.
        {{"..", ". ", ""}, false, TIdPartKind::PartText},
    };
    for (const TCase& c : cases) {
        std::string wire;
        for (const char* line : c.lines)
            wire.append(line).append("\r\n");
        SCOPED_TRACE(wire);
        TIdMessage message;
        TMemoryStream stream;
        stream.Write(wire);
        stream.Seek(0, TSeekOrigin::Beginning);
        TIdStreamLineSource source(stream);
        TIdMessageDecoderMIME decoder(message);
        decoder.SetLineSource(source);
        decoder.ReadPartHeader();
        EXPECT_EQ(decoder.MessageEndedInHeader(), c.endedInHeader);
        EXPECT_EQ(decoder.PartKind(), c.kind);
    }
}

// Content is decoded and written as each line arrives: one write per content
// line (none for a blank base64 line), never gathered up.
TEST(MimeDecoderUnits, OneWritePerContentLine) {
    struct TCase {
        const char* transferEncoding;
        std::vector<const char*> lines; // content lines, then the closing boundary
        std::vector<std::string> writes;
    };
    const std::vector<TCase> cases = {
        {"base64", {"QUJD", "", "REVG", "R0g=", "--q--"}, {"ABC", "DEF", "GH"}},
        // A line that completes no group writes nothing.
        {"base64", {"QUJDR", "EV", "G", "R0g=Q", "--q--"}, {"ABC", "DEF", "GH"}},
        {"quoted-printable", {"a=3D", "b=", "c", "--q--"}, {"a=\r\n", "b", "c\r\n"}},
        {"8bit", {"one", "", ".two", "--q--"}, {"one\r\n", "\r\n", "two\r\n"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.transferEncoding);
        TIdMessage message;
        message.BoundaryStack().PushBoundary("Q");
        std::string wire = "Content-Transfer-Encoding: " + std::string(c.transferEncoding) + "\r\n\r\n";
        for (const char* line : c.lines)
            wire.append(line).append("\r\n");
        TMemoryStream stream;
        stream.Write(wire);
        stream.Seek(0, TSeekOrigin::Beginning);
        TIdStreamLineSource source(stream);

        TIdMessageDecoderMIME decoder(message);
        decoder.SetLineSource(source);
        decoder.ReadPartHeader();
        TRecordingStream out;
        bool messageEnd = true;
        EXPECT_EQ(decoder.ReadPartBody(out, messageEnd), nullptr);
        EXPECT_FALSE(messageEnd);
        EXPECT_EQ(out.writes, c.writes);
        // The closing boundary line popped the boundary.
        EXPECT_EQ(message.BoundaryStack().Count(), 0);
    }
}

TEST(MimeDecoderUnits, WholeBodyDecoderStartsWithItsPendingLine) {
    TIdMessage message;
    message.SetContentTransferEncoding("base64");
    message.SetContentType("application/octet-stream");
    message.SetContentDisposition("attachment; filename=\"w.bin\"");
    TIdMessageDecoderInfoMIME factory;
    std::unique_ptr<TIdMessageDecoder> decoder = factory.DetectStart(message, "QUJD");
    ASSERT_NE(decoder, nullptr);

    TMemoryStream stream;
    stream.Write(Lines({"REVG", "."}));
    stream.Seek(0, TSeekOrigin::Beginning);
    TIdStreamLineSource source(stream);
    decoder->SetLineSource(source);
    decoder->ReadPartHeader();
    EXPECT_EQ(decoder->PartKind(), TIdPartKind::PartAttachment);
    EXPECT_EQ(decoder->PartFileName(), "w.bin");
    EXPECT_TRUE(decoder->PartHeaders().Empty());

    TMemoryStream out;
    bool messageEnd = false;
    EXPECT_EQ(decoder->ReadPartBody(out, messageEnd), nullptr);
    EXPECT_TRUE(messageEnd);
    EXPECT_EQ(out.DataString(), "ABCDEF");
    EXPECT_FALSE(static_cast<TIdMessageDecoderMIME&>(*decoder).HasPendingFirstLine());
}

} // namespace
