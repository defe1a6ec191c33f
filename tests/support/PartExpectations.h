// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The parts a message was received into, compared with what a test expects:
// kind, content type, file name and content, part by part, a failure naming
// the part.

#include "message/Message.h"
#include "message/MessageParts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace varnok {

struct TExpectedPart {
    char kind; // 'T' text part, 'A' attachment
    // Compared when given.
    std::optional<std::string> contentType;
    std::string fileName; // an attachment's
    // A text part's lines each ended by CR LF, an attachment's stored bytes.
    std::string content;
};

inline void ExpectParts(const TIdMessage& message, const std::vector<TExpectedPart>& expected) {
    ASSERT_EQ(message.MessageParts().Count(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        const TExpectedPart& want = expected[i];
        const TIdMessagePart& part = message.MessageParts()[static_cast<int>(i)];
        if (want.kind == 'A') {
            const auto* attachment = dynamic_cast<const TIdAttachment*>(&part);
            ASSERT_NE(attachment, nullptr) << "not an attachment";
            if (want.contentType) {
                EXPECT_EQ(attachment->ContentType(), *want.contentType);
            }
            EXPECT_EQ(attachment->FileName(), want.fileName);
            std::ifstream in(attachment->StoredFileName(), std::ios::binary);
            EXPECT_TRUE(in.good()) << "no stored file " << attachment->StoredFileName();
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                      want.content);
            // The message removes the file with itself.
            EXPECT_TRUE(attachment->DeleteTempFile());
        } else {
            const auto* text = dynamic_cast<const TIdText*>(&part);
            ASSERT_NE(text, nullptr) << "not a text part";
            if (want.contentType) {
                EXPECT_EQ(text->ContentType(), *want.contentType);
            }
            EXPECT_EQ(text->Body().Text(), want.content);
        }
    }
}

} // namespace varnok
