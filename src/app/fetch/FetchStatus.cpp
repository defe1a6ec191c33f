// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/fetch/FetchStatus.h"

#include "platform/Cp1251.h"

#include <algorithm>
#include <utility>

namespace varnok {

namespace {

constexpr uint64_t kMegabyte = uint64_t{1} << 20;

} // namespace

// Integer tenths split into whole units and one decimal digit with a comma: 123 gives "12,3".
std::string Megabytes(uint64_t tenths) {
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}

std::string FetchProgressText(const TMessageProgress& progress) {
    std::string text =
        "Письмо " + std::to_string(progress.Ordinal) + " из " + std::to_string(progress.Total) + ": ";
    if (progress.Size >= 0) {
        const auto size = static_cast<uint64_t>(progress.Size);
        // Adding half a megabyte before dividing rounds to the nearest tenth: 12,551,000 bytes
        // gives (125,510,000 + 524,288) / 1,048,576 = 120, so "12,0".
        const std::string sizeText = Megabytes((size * 10 + kMegabyte / 2) / kMegabyte);
        const std::string receivedText =
            progress.Received >= size ? sizeText : Megabytes(progress.Received * 10 / kMegabyte);
        text += receivedText + " из " + sizeText;
    } else {
        text += Megabytes(progress.Received * 10 / kMegabyte);
    }
    return Utf8ToCp1251(text + " МБ");
}

TFetchStatus::TFetchStatus(int total, TShow show, std::function<TClock::time_point()> now)
    : show_(std::move(show)), now_(std::move(now)), start_(now_()) {
    progress_.Total = total;
}

void TFetchStatus::StartMessage(int64_t size) {
    ++progress_.Ordinal;
    // A row ticked after the command began pushes the ordinal past the starting total, which then
    // follows it.
    progress_.Total = std::max(progress_.Total, progress_.Ordinal);
    progress_.Size = size < 0 ? -1 : size;
    progress_.Received = 0;
    // The running total at this message's start, so Received counts only this message's bytes.
    messageStart_ = progress_.AllReceived;
    ShowWhenDue();
}

void TFetchStatus::Received(size_t bytes) {
    progress_.AllReceived += bytes;
    const uint64_t received = progress_.AllReceived - messageStart_;
    // The bytes on the wire hold the reply's status line, dot-stuffing and
    // the final "." beyond the listed size.
    progress_.Received =
        progress_.Size >= 0 ? std::min(received, static_cast<uint64_t>(progress_.Size)) : received;
    ShowWhenDue();
}

void TFetchStatus::ShowWhenDue() {
    const TClock::time_point now = now_();
    // The first call always shows; later calls within ShowInterval of the last display are
    // dropped.
    if (shown_ && now - lastShown_ < ShowInterval)
        return;
    shown_ = true;
    lastShown_ = now;
    progress_.Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_);
    if (show_)
        show_(progress_);
}

} // namespace varnok
