// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "pop3/Pop3Client.h"
#include "reception/ReceptionTestSupport.h"
#include "support/DovecotSuite.h"

#include <gtest/gtest.h>
#include <memory>

using namespace varnok;
using namespace varnok::test;

namespace {

// Messages retrieved from a real POP3 server, which dot-stuffs and ends the
// data itself. One Dovecot for the suite; a missing Dovecot fails each test.
class TDovecotRetrieval : public TDovecotSuite {
  protected:
    // The base SetUp runs first so that server_ is ready before the session settings are read from
    // it; the decoders are registered before any message is parsed.
    void SetUp() override {
        TDovecotSuite::SetUp();
        RegisterMessageDecoders();
        pop_.Host = "127.0.0.1";
        pop_.Port = server_->Port();
        pop_.Username = server_->User();
        pop_.Password = server_->Password();
        // The read timeout is generous because one message carries an attachment of more than 4
        // MB.
        pop_.ReadTimeout = 20000;
    }

    // Tests close the session themselves, but an ASSERT that fails leaves it open, so it is closed
    // here only when still connected.
    void TearDown() override {
        if (pop_.IsConnected())
            pop_.CloseSession();
    }

    TIdPOP3 pop_;
};

// The text is split with the same TStringList as the message, so the expected lines compare like
// for like.
std::vector<std::string> Lines(const std::string& crlfText) {
    TStringList list;
    list.SetText(crlfText);
    return list.Lines();
}

} // namespace

TEST_F(TDovecotRetrieval, BinaryAttachmentsComeOutByteForByte) {
    TTmpdirFolder temp;
    std::vector<std::pair<std::string, std::string>> files;
    // Sizes 0 to 3 cover every remainder of base64's three-byte groups, 57 bytes fill exactly one
    // 76-character base64 line, and 4 MB + 2 tests a large part; each file gets its own seed.
    const size_t sizes[] = {0, 1, 2, 3, 57, 4 * 1024 * 1024 + 2};
    unsigned seed = 100;
    for (size_t n : sizes)
        files.emplace_back("random-" + std::to_string(n) + ".bin", RandomBytes(n, seed++));
    server_->AddMessage(MimeMessage(files));

    pop_.OpenSession();
    TIdMessage msg;
    ASSERT_TRUE(pop_.RetrieveMsg(1, msg));
    EXPECT_EQ(msg.Subject(), "attachments");
    EXPECT_EQ(msg.Body().Lines(),
              (std::vector<std::string>{"This is a multi-part message in MIME format.", ""}));
    // There is one text part first, then one attachment per file, in the order the files were
    // added.
    ASSERT_EQ(msg.MessageParts().Count(), static_cast<int>(files.size()) + 1);
    const auto* text = dynamic_cast<const TIdText*>(&msg.MessageParts()[0]);
    ASSERT_NE(text, nullptr);
    // The "." and "..two" lines show that the server's dot-stuffing was removed exactly once.
    EXPECT_EQ(text->Body().Lines(), (std::vector<std::string>{"See the files.", ".", "..two", ""}));
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].first);
        const auto* a = dynamic_cast<const TIdAttachment*>(&msg.MessageParts()[static_cast<int>(i) + 1]);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->FileName(), files[i].first);
        EXPECT_EQ(a->ContentTransfer(), "base64");
        // Each attachment is decoded into a temporary file named by StoredFileName, which is read
        // back and compared whole.
        const std::string got = ReadBytes(a->StoredFileName());
        EXPECT_EQ(got.size(), files[i].second.size());
        EXPECT_TRUE(got == files[i].second) << "decoded bytes differ";
    }
    // The session goes on after the message.
    EXPECT_EQ(pop_.RetrieveMsgCount(), 1);
    pop_.CloseSession();
    // Before Clear there is one temporary file for each attachment; after it, none.
    EXPECT_EQ(temp.Files().size(), files.size());
    msg.Clear();
    EXPECT_EQ(temp.Files(), std::vector<std::string>{}) << "clearing the message deletes its temporary files";
}

TEST_F(TDovecotRetrieval, PlainAndUuencodedBodiesAndHeaders) {
    const std::string header = "From: sender@example.org\r\nTo: rcpt@example.org\r\nSubject: plain\r\n";
    const std::string body = ".\r\n..\r\n.x\r\nan ordinary line\r\n\r\nlast\r\n";
    server_->AddMessage(header + "\r\n" + body);
    // The fixture as the server would send it, without its final ".".
    std::string uue = LoadFixture("uue_block.eml");
    ASSERT_TRUE(uue.ends_with("\r\n.\r\n"));
    uue.resize(uue.size() - 3);
    server_->AddMessage(uue);
    TTmpdirFolder temp;

    pop_.OpenSession();
    TIdMessage msg;
    ASSERT_TRUE(pop_.RetrieveMsg(1, msg));
    EXPECT_EQ(msg.Headers().Lines(), Lines(header));
    EXPECT_EQ(msg.Body().Lines(), Lines(body)) << "every line exactly as it was stored";
    EXPECT_EQ(msg.MessageParts().Count(), 0);

    msg.Clear();
    ASSERT_TRUE(pop_.RetrieveMsgHeader(1, msg));
    EXPECT_EQ(msg.Headers().Lines(), Lines(header));
    EXPECT_EQ(msg.Subject(), "plain");

    msg.Clear();
    ASSERT_TRUE(pop_.RetrieveMsg(2, msg));
    EXPECT_EQ(msg.Body().Lines(), (std::vector<std::string>{"Here is the photo:", "Bye."}));
    ASSERT_EQ(msg.MessageParts().Count(), 1);
    const auto* a = dynamic_cast<const TIdAttachment*>(&msg.MessageParts()[0]);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->FileName(), "photo.jpg");
    // The uuencoded block decodes to the 100-byte pattern with seed 1.
    EXPECT_EQ(ReadBytes(a->StoredFileName()), PatternBytes(100, 1));
    EXPECT_EQ(temp.Files(), std::vector<std::string>{a->StoredFileName()});

    msg.Clear();
    EXPECT_EQ(temp.Files(), std::vector<std::string>{});
    // There is no message 9: RetrieveMsg returns false, no headers are filled, and the message
    // count still answers afterwards.
    EXPECT_FALSE(pop_.RetrieveMsg(9, msg));
    EXPECT_EQ(msg.Headers().Count(), 0);
    EXPECT_EQ(pop_.RetrieveMsgCount(), 2) << "the session goes on after a refused RETR";
    pop_.CloseSession();
}
