// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Texts too large for memory lie in files that their text part or message
// owns: what they give is what the same text gives from memory, and the file
// goes with its owner.

#include "message/Message.h"
#include "message/MessageParts.h"
#include "platform/FileUtils.h"
#include "platform/Streams.h"

#include <gtest/gtest.h>

using namespace varnok;

namespace {

// A temporary file holding `content`, for an owner to take over.
std::string FileWith(const std::string& content) {
    const std::string path = CreateUniqueTempFile("varnok-text");
    WriteWholeFile(path, content);
    return path;
}

} // namespace

TEST(TextInFile, TextPartGivesWhatItsFileHolds) {
    const struct {
        std::string lines; // each ended by CR LF, as the file holds them
        bool blank;
    } cases[] = {
        {"first\r\n\r\nthird\r\n", false},
        {" \t\r\n\r\n  \r\n", true},
        {"", true},
        {std::string(300000, ' ') + "x\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.substr(0, 20));
        TIdText inMemory;
        inMemory.Body().SetText(c.lines);
        std::string path;
        {
            TIdText inFile;
            path = FileWith(c.lines);
            inFile.SetStoredFileName(path);
            EXPECT_EQ(inFile.Body().Count(), 0);
            TMemoryStream fromFile, fromMemory;
            inFile.WriteText(fromFile);
            inMemory.WriteText(fromMemory);
            EXPECT_EQ(fromFile.DataString(), c.lines);
            EXPECT_EQ(fromMemory.DataString(), inMemory.Body().Text());
            EXPECT_EQ(inFile.IsBlank(), c.blank);
            EXPECT_EQ(inMemory.IsBlank(), c.blank);
        }
        EXPECT_FALSE(FileExists(path)) << "the file goes with the part";
    }
}

TEST(TextInFile, MessageBodyInAFileIsWrittenAndGoesWithTheBody) {
    TIdMessage message;
    message.SetNoEncode(true);
    message.Headers().Add("Subject: large");
    const std::string path = FileWith("line one\r\n\r\n.dot\r\n");
    message.SetBodyFileName(path);

    TMemoryStream whole, headersOnly;
    message.WriteToStream(whole, false);
    message.WriteToStream(headersOnly, true);
    EXPECT_EQ(whole.DataString(), "Subject: large\r\n\r\nline one\r\n\r\n.dot\r\n.\r\n");
    EXPECT_EQ(headersOnly.DataString(), "Subject: large\r\n\r\n");

    message.Clear();
    EXPECT_EQ(message.BodyFileName(), "");
    EXPECT_FALSE(FileExists(path));

    const std::string second = FileWith("x\r\n");
    {
        TIdMessage owner;
        owner.SetBodyFileName(second);
    }
    EXPECT_FALSE(FileExists(second)) << "and with the message";
}
