// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "message/Message.h"
#include "platform/Cp1251.h"
#include "platform/FileUtils.h"
#include "pop3/Pop3Client.h"
#include "reception/MessageClient.h"
#include "reception/PartDecoderRegistry.h"
#include "reception/ReceptionTestSupport.h"
#include "support/PartExpectations.h"
#include "support/ScriptedPop3Server.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace varnok;
using namespace varnok::test;

namespace {

// The stored files of the attachments, sorted.
std::vector<std::string> StoredFiles(const TIdMessage& msg) {
    std::vector<std::string> files;
    for (int i = 0; i < msg.MessageParts().Count(); ++i) {
        // Only attachment parts have a stored file; text parts fail the cast and are skipped.
        if (const auto* a = dynamic_cast<const TIdAttachment*>(&msg.MessageParts()[i]))
            files.push_back(a->StoredFileName());
    }
    // Sorted, so the result does not depend on part order when it is compared with the folder
    // listing.
    std::sort(files.begin(), files.end());
    return files;
}

// Every temporary file in the folder belongs to a part, is private to the
// user, and goes when the message is cleared.
void ExpectTempFilesOwnedByParts(TIdMessage& msg, const TTmpdirFolder& temp) {
    // The folder must hold exactly the attachments' stored files: no file without a part, and no
    // part whose file is missing.
    EXPECT_EQ(temp.Files(), StoredFiles(msg));
    for (const std::string& f : temp.Files()) {
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        // Owner read and write only, with no group or other bits.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
    // Clearing the message must delete every part's temporary file and leave the folder empty.
    msg.Clear();
    EXPECT_EQ(temp.Files(), std::vector<std::string>{});
}

std::string Zeros(size_t n) {
    return std::string(n, '\0');
}

// Each byte value from 0 to 255 once, in order, so a decoder that mishandles any single value
// shows up.
std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}

} // namespace

TEST(BodyReception, FixtureMessagesYieldTheirBodyAndParts) {
    RegisterMessageDecoders();
    const struct {
        const char* fixture;
        std::vector<std::string> body;
        std::vector<TExpectedPart> parts;
        const char* error; // empty when reception succeeds
    } cases[] = {
        {"plain_dots.eml", {"first line", ".", "..", ".x", ".y", "", "last line"}, {}, ""},
        {"uue_block.eml", {"Here is the photo:", "Bye."}, {{'A', {}, "photo.jpg", PatternBytes(100, 1)}}, ""},
        {"uue_caps_blanks.eml",
         {},
         {{'A', {}, "blanks.bin", Zeros(45) + PatternBytes(50, 2) + Zeros(7)}},
         ""},
        {"uue_dot14.eml", {}, {{'A', {}, "dot.bin", PatternBytes(59, 3)}}, ""},
        {"xxe_block.eml", {"before", "after"}, {{'A', {}, "data.xxe", PatternBytes(100, 4)}}, ""},
        {"uue_no_end.eml", {}, {{'A', {}, "cut.bin", PatternBytes(90, 5)}}, ""},
        {"uue_two_blocks.eml",
         {"between"},
         {{'A', {}, "same.bin", PatternBytes(45, 6)}, {'A', {}, "same.bin", PatternBytes(45, 7)}},
         ""},
        {"uue_not_start.eml",
         {"begin 0644 a.bin", "begin 000 a.bin", "begin 644a.bin", "begin 64 a.bin", "begins 644 a.bin",
          "begin 644"},
         {},
         ""},
        {"uue_unrecognized.eml", {"kept line"}, {}, "Unrecognized UUE encoding scheme."},
        // A multipart cut off after a boundary line ends with the message.
        {"mime_cut_after_boundary.eml",
         {"Preamble"},
         {{'T', "text/plain", "", "Hello\r\n"}, {'A', "application/octet-stream", "all.bin", AllBytes()}},
         ""},
        {"mime_base64_uneven_lines.eml",
         {"Preamble"},
         {{'A', {}, "all.bin", AllBytes()},
          {'A', {}, "four.bin", std::string("\0\1\2\3", 4)},
          {'T', {}, "", "Hello wor\r\n"}},
         ""},
    };
    // Each case gets its own temporary folder, so files left by one fixture are never counted
    // against another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        TTmpdirFolder temp;
        // NEXT follows the message's closing dot line; it is the line the reader must find still
        // unread.
        TLocalReception rx(LoadFixture(c.fixture) + "NEXT\r\n");
        TIdMessage msg;
        std::string error;
        // The exception is caught rather than passed on, so the body, the parts and the files a
        // failure leaves behind can still be checked; error stays empty on success.
        try {
            rx.Retrieve(msg);
        } catch (const EIdException& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(msg.Body().Lines(), c.body);
        ExpectParts(msg, c.parts);
        // Only a successful reception has to stop at NEXT; after a failure the reading position is
        // not checked here.
        if (error.empty()) {
            EXPECT_EQ(rx.NextLine(), "NEXT") << "reads exactly to the end of the message";
        }
        // A failed part's file is gone; the stored ones go with the message.
        ExpectTempFilesOwnedByParts(msg, temp);
    }
}

TEST(BodyReception, TwoAttachmentsOfOneNameGetTwoFiles) {
    RegisterMessageDecoders();
    TTmpdirFolder temp;
    TLocalReception rx(LoadFixture("uue_two_blocks.eml"));
    TIdMessage msg;
    rx.Retrieve(msg);
    ASSERT_EQ(msg.MessageParts().Count(), 2);
    const auto files = StoredFiles(msg);
    // Both blocks are named same.bin, yet each part gets its own file, so the second does not
    // overwrite the first.
    EXPECT_NE(files[0], files[1]);
    // Made in the system's folder for temporary files (without a name where
    // the file system allows it).
    EXPECT_EQ(temp.Files(), files);
}

TEST(BodyReception, RegistryOrderLetsMimeClaimEncodedBodies) {
    RegisterMessageDecoders();
    const TIdMessageDecoderList& registry = TIdMessageDecoderList::Instance();
    // MIME is registered before UUE and the list keeps that order, so the MIME factory is offered
    // each line first.
    ASSERT_EQ(registry.Count(), 2);
    EXPECT_EQ(registry.Name(0), "MIME");
    EXPECT_EQ(registry.Name(1), "UUE");
    RegisterMessageDecoders();
    EXPECT_EQ(registry.Count(), 2) << "registers once";

    // In a quoted-printable message the MIME decoder takes the first line,
    // so a uuencoded block there is text.
    TTmpdirFolder temp;
    TLocalReception rx(ToWire("Subject: qp\nContent-Transfer-Encoding: quoted-printable\n\n"
                              "begin 644 x.bin\nM86)C\nend\n.\n"));
    TIdMessage msg;
    rx.Retrieve(msg);
    // The whole body went into the single text part, so no lines are left in Body.
    EXPECT_EQ(msg.Body().Count(), 0);
    ExpectParts(msg, {{'T', {}, "", "begin 644 x.bin\r\nM86)C\r\nend\r\n"}});
}

// The body reader's own rules, checked with a made-up scheme: a line
// "[[text NAME]]" or "[[file NAME]]" opens a part, "[[unknown]]" a part of
// no kind; content lines are copied with CR LF; "[[/]]" ends a part, another
// opening line hands over to the next part, "[[fail]]" raises, "." ends the
// message.
namespace {

// A decoder made for one opening line; it keeps that line so ReadPartHeader can take the part's
// kind and name from it.
class TFakeDecoder : public TIdMessageDecoder {
  public:
    TFakeDecoder(TIdMessage& owner, const std::string& opening)
        : TIdMessageDecoder(owner), opening_(opening) {}

    void ReadPartHeader() override {
        // Strips the brackets: for "[[file f1]]" inner is "file f1", kind is "file" and name is
        // "f1"; "[[unknown]]" has no blank, so its name is empty.
        const std::string inner = opening_.substr(2, opening_.size() - 4);
        const size_t blank = inner.find(' ');
        const std::string kind = inner.substr(0, blank);
        const std::string name = blank == std::string::npos ? "" : inner.substr(blank + 1);
        SetPartKind(kind == "text"   ? TIdPartKind::PartText
                    : kind == "file" ? TIdPartKind::PartAttachment
                                     : TIdPartKind::PartUnknown);
        SetPartFileName(name);
        // Headers are built from the name and kind, so a test can see each one reach the part's
        // ContentType, ContentTransfer and ContentDisposition.
        PartHeaders().Add("Content-Type=fake/" + name);
        PartHeaders().Add("Content-Transfer-Encoding=x-" + kind);
        PartHeaders().Add("Content-Disposition=d-" + name);
    }

    // Returns nullptr when the part ends, or a new decoder when another opening line starts the
    // next part; messageEnd tells the caller whether the closing dot line was consumed.
    std::unique_ptr<TIdMessageDecoder> ReadPartBody(TStream& destination, bool& messageEnd) override {
        messageEnd = false;
        for (;;) {
            const std::string& line = ReadPartLine();
            // The lone dot ends the message, so the caller must read no further lines.
            if (line == ".") {
                messageEnd = true;
                return nullptr;
            }
            if (line == "[[/]]")
                return nullptr;
            if (line == "[[fail]]")
                throw EIdException("fake failure");
            // The opening line is already consumed here, so it is handed to the next decoder,
            // which reads that part's header from it.
            if (IsOpening(line))
                return std::make_unique<TFakeDecoder>(Message(), line);
            // Every content line is written back with CR LF, so a part's content always ends in CR
            // LF.
            destination.Write(line + "\r\n");
        }
    }

    static bool IsOpening(const std::string& line) {
        // More than four characters, so ReadPartHeader's substr has something between the brackets
        // ("[[]]" is not an opening); "[[fail]]" is left out so that it raises instead of opening
        // a part.
        return line.size() > 4 && line.starts_with("[[") && line.ends_with("]]") && line != "[[fail]]";
    }

  private:
    std::string opening_;
};

class TFakeInfo : public TIdMessageDecoderInfo {
  public:
    // `tag` marks the decoders this factory makes (in PartFileName until
    // their header is read).
    explicit TFakeInfo(std::string tag = "") : tag_(std::move(tag)) {}

    // Only lines in the fake scheme's opening form are claimed; nullptr lets the list try the next
    // factory or leave the line to the body.
    std::unique_ptr<TIdMessageDecoder> DetectStart(TIdMessage& message, const std::string& line) override {
        if (!TFakeDecoder::IsOpening(line))
            return nullptr;
        auto decoder = std::make_unique<TFakeDecoder>(message, line);
        decoder->SetPartFileName(tag_);
        return decoder;
    }

  private:
    std::string tag_;
};

// A private registry holding only the fake factory, apart from the shared one that
// RegisterMessageDecoders fills; a client uses it only once SetDecoderList is called.
struct TFakeScheme {
    TIdMessageDecoderList list;
    TFakeScheme() { list.RegisterDecoder("FAKE", std::make_unique<TFakeInfo>()); }
};

} // namespace

TEST(BodyReception, PartsAndBodyLinesInMessageOrder) {
    TFakeScheme scheme;
    TTmpdirFolder temp;
    // "..dotted" comes out as ".dotted"; t1 has no closing line and ends at "[[file f1]]"; the NUL
    // in t2 cuts that line short, so the part keeps only "before nul ".
    TLocalReception rx(ToWire("Subject: fake\n\npreamble\n..dotted\n.single\n"
                              "[[text t1]]\na\nb\rc\n"
                              "[[file f1]]\nbytes 1\n\n[[/]]\n"
                              "between\n"
                              "[[text t2]]\nbefore nul ") +
                       std::string("\0", 1) + " after\r\nmore\r\n.\r\nAFTER\r\n");
    // The fake scheme replaces the registry for this client only.
    rx.Client().SetDecoderList(&scheme.list);
    TIdMessage msg;
    rx.Retrieve(msg);
    // "between" follows "[[/]]", so reading falls back to the body until the next opening line.
    EXPECT_EQ(msg.Body().Lines(), (std::vector<std::string>{"preamble", ".dotted", ".single", "between"}));
    ExpectParts(msg, {{'T', {}, "", "a\r\nb\r\nc\r\n"},
                      {'A', {}, "f1", "bytes 1\r\n\r\n"},
                      {'T', {}, "", "before nul \r\n"}});
    const auto& t1 = msg.MessageParts()[0];
    EXPECT_EQ(t1.ContentType(), "fake/t1");
    EXPECT_EQ(t1.ContentTransfer(), "x-text");
    const auto& f1 = dynamic_cast<const TIdAttachment&>(msg.MessageParts()[1]);
    EXPECT_EQ(f1.ContentType(), "fake/f1");
    EXPECT_EQ(f1.ContentTransfer(), "x-file");
    EXPECT_EQ(f1.ContentDisposition(), "d-f1");
    EXPECT_EQ(rx.NextLine(), "AFTER") << "the part that read \".\" ended the message";
    ExpectTempFilesOwnedByParts(msg, temp);
}

TEST(BodyReception, FailuresKeepWhatWasStoredAndLeaveNoStrayFile) {
    const struct {
        const char* name;
        std::string wire;
        const char* error;
        const char* nextLine; // what the failure left unread
    } cases[] = {
        {"a part of no kind", "[[unknown]]\nx\n", "Unknown Message Part Type.", "x"},
        {"a decoder failure inside an attachment", "[[file f2]]\nhalf\n[[fail]]\nrest\n", "fake failure",
         "rest"},
        {"a decoder failure inside a text part", "[[text t2]]\nhalf\n[[fail]]\nrest\n", "fake failure",
         "rest"},
        {"the connection closing inside an attachment", "[[file f2]]\nhalf\n",
         "Connection Closed Gracefully.", "<end>"},
        {"an over-long line inside an attachment",
         "[[file f2]]\nhalf\n" + std::string(16385, 'x') + "\nrest\n",
         "Строка ответа сервера длиннее 16384 байт.", "rest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeScheme scheme;
        TTmpdirFolder temp;
        // Every case begins with a stored attachment f1 and two body lines; a failure later on
        // must leave all three in place.
        TLocalReception rx(ToWire("Subject: fail\n\nbody 1\n[[file f1]]\nkept\n[[/]]\nbody 2\n" + c.wire));
        rx.Client().SetDecoderList(&scheme.list);
        TIdMessage msg;
        try {
            rx.Retrieve(msg);
            ADD_FAILURE() << "no exception";
        } catch (const EIdException& e) {
            // Converted from CP1251 so the line-length message can be compared with its UTF-8
            // expectation; ASCII messages come through unchanged.
            EXPECT_EQ(Cp1251ToUtf8(e.Message()), c.error);
        }
        EXPECT_EQ(msg.Body().Lines(), (std::vector<std::string>{"body 1", "body 2"}));
        ExpectParts(msg, {{'A', {}, "f1", "kept\r\n"}});
        // In the closing case nothing is left, and the reader reports "<end>".
        EXPECT_EQ(rx.NextLine(), c.nextLine);
        // The failed part's partial file must already be gone, leaving only f1's file.
        ExpectTempFilesOwnedByParts(msg, temp);
    }
}

// A disk that takes no more (here a file size limit): the part fails
// instead of passing for stored, and its partial file is deleted.
TEST(BodyReception, AnAttachmentThatCannotBeWrittenFailsAndLeavesNoFile) {
    TFakeScheme scheme;
    TTmpdirFolder temp;
    // "small" fits under the limit; "big" is 1000 lines of 100 bytes plus CR LF, about 102,000
    // bytes, which is over it.
    std::string wire = "Subject: full disk\n\n[[file small]]\nfits\n[[file big]]\n";
    // About 100 KB: over the limit, yet within the file stream's buffer, so
    // only the final flush meets the failure.
    for (int i = 0; i < 1000; ++i)
        wire += std::string(100, 'x') + "\n";
    wire += "[[/]]\nrest\n.\n";
    TLocalReception rx(ToWire(wire));
    rx.Client().SetDecoderList(&scheme.list);
    TIdMessage msg;

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // 64 KB file size limit for this process.
    small.rlim_cur = 64 * 1024;
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; with the
    // signal ignored, the write fails with an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        rx.Retrieve(msg);
    } catch (const Exception&) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(failed) << "a lost write must fail the reception";
    ExpectParts(msg, {{'A', {}, "small", "fits\r\n"}});
    ExpectTempFilesOwnedByParts(msg, temp);
}

TEST(BodyReception, NoDecodeKeepsTheRawBody) {
    TFakeScheme scheme;
    TLocalReception rx(ToWire("Subject: raw\n\n[[file f1]]\n..x\n.y\n[[/]]\n.\nAFTER\n"));
    rx.Client().SetDecoderList(&scheme.list);
    TIdMessage msg;
    // With NoDecode no decoder runs: the part markers stay in Body as text, only with the doubled
    // dot removed, and no parts are made.
    msg.SetNoDecode(true);
    rx.Retrieve(msg);
    EXPECT_EQ(msg.Body().Lines(), (std::vector<std::string>{"[[file f1]]", ".x", ".y", "[[/]]"}));
    EXPECT_EQ(msg.MessageParts().Count(), 0);
    EXPECT_EQ(rx.NextLine(), "AFTER");
}

TEST(BodyReception, FirstFactoryToRecogniseALineWins) {
    TIdMessageDecoderList list;
    TIdMessage msg;
    EXPECT_EQ(list.FindPartDecoder(msg, "[[text a]]"), nullptr) << "empty registry";
    list.RegisterDecoder("FIRST", std::make_unique<TFakeInfo>("first"));
    list.RegisterDecoder("SECOND", std::make_unique<TFakeInfo>("second"));
    auto decoder = list.FindPartDecoder(msg, "[[text a]]");
    ASSERT_NE(decoder, nullptr);
    // The tag shows that FIRST made the decoder, although SECOND would also have recognised the
    // line.
    EXPECT_EQ(decoder->PartFileName(), "first");
    // The decoder is tied to the message passed to FindPartDecoder.
    EXPECT_EQ(&decoder->Message(), &msg);
    EXPECT_EQ(list.FindPartDecoder(msg, "plain line"), nullptr);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Name(0), "FIRST");
    EXPECT_EQ(list.Name(1), "SECOND");
}

// RETR over a real connection: random binary attachments come out byte for
// byte, whatever their length modulo 3 and across many receive buffers.
TEST(BodyReception, RetrDecodesBinaryAttachmentsExactly) {
    RegisterMessageDecoders();
    TTmpdirFolder temp;
    std::vector<std::pair<std::string, std::string>> files;
    // Sizes leave 0, 1 or 2 bytes after the groups of three; 57 bytes fill exactly one
    // 76-character base64 line; 3 MB plus one spans many receive buffers and leaves one byte over.
    const size_t sizes[] = {0, 1, 2, 3, 57, 3 * 1024 * 1024 + 1};
    unsigned seed = 1;
    for (size_t n : sizes)
        files.emplace_back("file" + std::to_string(n) + ".bin", RandomBytes(n, seed++));

    TScriptedPop3Server server;
    // Greeting, login, then RETR answered with the dot-stuffed message; the NOOP afterwards shows
    // the connection is still in step once the message is read.
    server.SendLine("+OK ready")
        .Login("u", "p")
        .Reply("RETR 1", "+OK")
        .Send(DotStuffed(MimeMessage(files)))
        .Reply("NOOP", "+OK");
    server.Start();
    TIdPOP3 pop;
    pop.Host = "127.0.0.1";
    pop.Port = server.Port();
    pop.Username = "u";
    pop.Password = "p";
    pop.ReadTimeout = 10000;
    pop.OpenSession();
    TIdMessage msg;
    ASSERT_TRUE(pop.RetrieveMsg(1, msg));
    // The text part's "." and "..two" lines went over the wire as ".." and "...two"; they must
    // come back un-stuffed.
    std::vector<TExpectedPart> expected{{'T', {}, "", "See the files.\r\n.\r\n..two\r\n\r\n"}};
    for (const auto& [name, bytes] : files)
        expected.push_back({'A', {}, name, bytes});
    ExpectParts(msg, expected);
    EXPECT_EQ(msg.Body().Lines(),
              (std::vector<std::string>{"This is a multi-part message in MIME format.", ""}));
    // A correct reply here means the message was read exactly to its closing line, with nothing
    // left over to be taken as a reply.
    EXPECT_EQ(pop.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
    pop.CloseSession();
    EXPECT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
    ExpectTempFilesOwnedByParts(msg, temp);
}
