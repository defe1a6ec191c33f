// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/fetch/OriginalCopy.h"

#include "platform/FileUtils.h"

#include <exception>
#include <utility>

namespace varnok {

TOriginalCopy::TOriginalCopy(TIdPOP3& pop3) : pop3_(pop3) {
    try {
        // Made as reception makes an attachment's: written through the
        // descriptor that created it, never opened by name, and unnamed where
        // it can be, so that a killed program leaves nothing behind.
        TTempFile temp = CreateOwnedTempFile();
        file_ = std::move(temp.Stream);
        temp_ = std::move(temp.Owner);
    } catch (const std::exception&) {
        Fail();
    }
    pop3_.SetMessageCopy(this);
}

TOriginalCopy::~TOriginalCopy() {
    pop3_.SetMessageCopy(nullptr);
}

void TOriginalCopy::Fail() noexcept {
    failed_ = true;
    // The destructor's flush may fail again; nobody needs to hear it twice.
    file_.reset();
    temp_.Reset();
}

void TOriginalCopy::CopyLine(std::string_view line) noexcept {
    if (failed_)
        return;
    try {
        file_->Write(line);
        file_->Write("\r\n");
    } catch (const std::exception&) {
        // A full disk ends the copy, not the message's reception: the
        // message is then stored without it, and not stored whole.
        Fail();
    }
}

bool TOriginalCopy::MoveTo(const std::string& target) {
    // Failed, or moved already.
    if (failed_ || !file_)
        return false;
    try {
        // The destructor cannot report a failed write; a copy whose end did
        // not reach the disk fails here.
        file_->Flush();
        file_.reset();
    } catch (const std::exception&) {
        Fail();
        return false;
    }
    switch (MoveFileNoReplace(temp_.Path(), target)) {
    case TMoveOutcome::Moved:
        temp_.Forget();
        return true;
    case TMoveOutcome::TargetExists:
        return false;
    case TMoveOutcome::OtherFileSystem:
    case TMoveOutcome::Failed:
        break;
    }
    // The temporary file goes with this copy either way.
    return CopyFileNoReplace(temp_.Path(), target);
}

} // namespace varnok
