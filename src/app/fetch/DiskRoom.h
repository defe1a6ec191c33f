// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Whether a message fits on the disks before it is asked for: its
// attachments wait in the temporary folder while it arrives, then go to the
// mail folder. A message the listing gave a size for is not fetched into a
// disk without room for it, which would fill the disk and fail half-way.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace varnok {

// The free bytes of the file system that holds a folder (UTF-8); -1 when not
// known.
using TFreeBytes = std::function<int64_t(const std::string& folder)>;

// The folder whose disk the messages are stored on (UTF-8): the mail folder
// (MailDir), or the folder it is to be made in until the first message
// stored makes it.
[[nodiscard]] std::string MailDiskFolder();

// Empty when message `number` of `size` bytes fits in the mail folder
// (MailDiskFolder) and the temporary folder, or when its size or the room is not
// known; else why not, for the user (Windows-1251): which folder, how much
// the message needs and how much is free.
[[nodiscard]] std::string NoRoomFor(int number, int64_t size, const TFreeBytes& freeBytes);

// The same for one fetch's messages in turn, looking at the disks again only
// once the messages asked for since the last look could have taken an
// eighth of the room it found (RelookShare), and before any answer that there
// is no room: a look for each of 20,000 small messages took a twentieth of
// the fetch's time. A disk another program fills meanwhile fails the write
// instead, which stores nothing of that message and keeps it on the server.
class TDiskRoom {
  public:
    explicit TDiskRoom(TFreeBytes freeBytes) : freeBytes_(std::move(freeBytes)) {}
    [[nodiscard]] std::string NoRoomFor(int number, int64_t size);

    static constexpr int64_t RelookShare = 8;

  private:
    struct TLook {
        int64_t Free = -1;
        int64_t AskedSince = 0;
    };
    TFreeBytes freeBytes_;
    std::map<std::string, TLook> looks_;
};

} // namespace varnok
