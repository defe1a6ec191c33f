// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// A program killed while a message comes (SIGKILL: nothing of it runs after)
// leaves nothing in the temporary folder: the files reception makes there
// have no name, and they go with the process; named files serve where
// unnamed ones cannot.

#include "message/Message.h"
#include "message/MessageParts.h"
#include "platform/FileUtils.h"
#include "platform/Streams.h"
#include "reception/LineSource.h"
#include "reception/MessageClient.h"
#include "reception/PartDecoderRegistry.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace varnok {
namespace {

// The lines of a message with an attachment, up to well inside the
// attachment; then a byte to `ready` and a wait without end.
class THangingSource : public TIdLineSource {
  public:
    explicit THangingSource(int ready) : ready_(ready) {
        lines_ = {"Subject: files",
                  "MIME-Version: 1.0",
                  "Content-Type: multipart/mixed; boundary=\"b\"",
                  "",
                  "--b",
                  "Content-Type: application/octet-stream",
                  "Content-Transfer-Encoding: base64",
                  "Content-Disposition: attachment; filename=\"a.bin\"",
                  ""};
        // More than a file stream buffers, so the file has content on disk.
        for (int i = 0; i < 8000; ++i)
            lines_.push_back(std::string(76, 'A'));
    }
    void ReadLine(std::string& line) override {
        if (next_ < lines_.size()) {
            line = lines_[next_++];
            return;
        }
        const char byte = 1;
        (void)::write(ready_, &byte, 1);
        for (;;)
            ::pause();
    }

  private:
    int ready_;
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

TEST(KilledReception, LeavesNothingInTheTemporaryFolder) {
    RegisterMessageDecoders();
    TTmpdirFolder temp;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        THangingSource source(pipeFds[1]);
        TIdMessageClient client;
        client.SetLineInput(&source);
        TIdMessage message;
        try {
            if (client.ReceiveMsgHeader(message, "").empty())
                client.ReceiveMsgBody(message, ".");
        } catch (...) {
        }
        ::_exit(1); // the source never ends: only a failure gets here
    }
    ::close(pipeFds[1]);
    char byte = 0;
    const bool ready = ::read(pipeFds[0], &byte, 1) == 1;
    ::close(pipeFds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(ready) << "the reception failed before it reached the attachment";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(temp.Files(), std::vector<std::string>{});
}

// Each unnamed file holds a descriptor while its part lives: past
// TTempFile::MaxUnnamed of them the parts get named files, as where the file
// system has no unnamed ones, and every part still has its content.
TEST(KilledReception, PastTheUnnamedLimitNamedFilesServe) {
    RegisterMessageDecoders();
    TTmpdirFolder temp;
    const int parts = TTempFile::MaxUnnamed + 4;
    std::string text =
        "Subject: many\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    for (int i = 0; i < parts; ++i)
        text += "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                "filename=\"a.bin\"\r\n\r\npart " +
                std::to_string(i) + "\r\n";
    text += "--b--\r\n.\r\n";
    TMemoryStream stream;
    stream.Write(text);
    stream.Seek(0, TSeekOrigin::Beginning);
    TIdStreamLineSource source(stream);
    TIdMessage message;
    ReceiveMessage(source, message);
    ASSERT_EQ(message.MessageParts().Count(), parts);
    std::vector<std::string> stored;
    int named = 0;
    for (int i = 0; i < parts; ++i) {
        const auto& part = dynamic_cast<const TIdAttachment&>(message.MessageParts()[i]);
        stored.push_back(part.StoredFileName());
        named += part.StoredFileName().rfind(temp.Path() + "/", 0) == 0 ? 1 : 0;
        EXPECT_EQ(ReadWholeFile(part.StoredFileName()), "part " + std::to_string(i) + "\r\n") << i;
    }
    EXPECT_EQ(named, 4);
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(temp.Files(), stored);
    message.Clear();
    EXPECT_EQ(temp.Files(), std::vector<std::string>{});
}

} // namespace
} // namespace varnok
