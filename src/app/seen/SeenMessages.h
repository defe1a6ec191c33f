// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// What one session knows of its messages from the account's record: the
// server's id of each message and whether it was stored whole before. A
// message without a usable id (the server gives none, or gives it to two
// messages) is new, and nothing of it is recorded.

#include "app/seen/SeenRecord.h"

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnok {

class TSeenMessages {
  public:
    // `ids`: message n at n - 1, "" for one without a usable id; nullopt
    // when the server gave no ids at all.
    TSeenMessages(std::unique_ptr<TSeenRecord> record, std::optional<std::vector<std::string>> ids);

    [[nodiscard]] bool IdsKnown() const { return ids_.has_value(); }
    [[nodiscard]] int MessageCount() const { return ids_ ? static_cast<int>(ids_->size()) : 0; }
    // The id of message `number` (from 1); "" when it has none.
    [[nodiscard]] const std::string& Id(int number) const;
    // Whether message `number` was stored whole before (its id is in the record).
    [[nodiscard]] bool Stored(int number) const;
    // The messages 1..count stored neither before nor in this session (one
    // without an id, too, once it is stored whole).
    [[nodiscard]] int NewCount(int count) const;
    // When message `number` was first stored; nullopt when it was not.
    [[nodiscard]] std::optional<std::time_t> FirstStored(int number) const;
    // Message `number` stored whole at `when` in `folder` (its path, UTF-8):
    // it is new no more, and its id enters the record, which is written out
    // at once (ESeenRecordError when it cannot be). Without an id nothing is
    // recorded.
    void RecordStored(int number, std::time_t when, const std::string& folder);
    // Drops from the record the ids no longer on the server. Only a list
    // that gave every message its own id tells which those are; nothing is
    // written when each of the record's ids is a message's here.
    void ForgetIdsGone();

    [[nodiscard]] TSeenRecord& Record() { return *record_; }

  private:
    std::unique_ptr<TSeenRecord> record_;
    std::optional<std::vector<std::string>> ids_;
    // What the record said of each message, looked up once: the listing
    // and the fetch ask of every message.
    std::vector<std::optional<std::time_t>> firstStored_;
    // The messages stored whole in this session, by number - 1.
    std::vector<bool> storedNow_;
};

// The status bar's count of the new messages among `count`: "Новых писем: 9
// из 12" (Windows-1251).
[[nodiscard]] std::string NewMessagesText(int fresh, int count);

} // namespace varnok
