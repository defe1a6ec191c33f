// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The message as the server sent it (message.eml), for the mailbox window's
// "Сохранять исходное письмо": RETR hands it over line by line while it
// arrives, and it goes to a temporary file beside the attachments' ones, so
// that a large message is never held whole in memory. Stored, it is moved
// into the message's folder as the attachments are.

#include "platform/OwnedFile.h"
#include "platform/Streams.h"
#include "pop3/Pop3Client.h"

#include <memory>
#include <string>
#include <string_view>

namespace varnok {

class TOriginalCopy : public TIdMessageCopy {
  public:
    // The name of the stored copy in the message's folder.
    static constexpr const char* FileName = "message.eml";

    // Makes the temporary file and becomes the copy of `pop3`'s RETR until
    // destroyed. A file that cannot be made leaves a copy that failed; the
    // message still comes.
    explicit TOriginalCopy(TIdPOP3& pop3);
    // Stops the copying; a temporary file not moved away is deleted.
    ~TOriginalCopy() override;
    TOriginalCopy(const TOriginalCopy&) = delete;
    TOriginalCopy& operator=(const TOriginalCopy&) = delete;

    // Each line with CR LF, whatever ended it on the connection.
    void CopyLine(std::string_view line) noexcept override;

    // Once the message has come: its copy to `target`, moved when it can be,
    // else copied, never replacing a file there. False when any of it could
    // not be written (then nothing is left at `target`).
    [[nodiscard]] bool MoveTo(const std::string& target);

  private:
    void Fail() noexcept;

    TIdPOP3& pop3_;
    std::unique_ptr<TFileStream> file_;
    TOwnedFile temp_;
    bool failed_ = false;
};

} // namespace varnok
