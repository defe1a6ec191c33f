// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/SeenMessages.h"

namespace varnok {

// Takes ownership of the record. `ids` is empty when the server gave no ids; then every message
// reads as not stored.
TSeenMessages::TSeenMessages(std::unique_ptr<TSeenRecord> record, std::optional<std::vector<std::string>> ids)
    : record_(std::move(record)), ids_(std::move(ids)) {}

// Message numbers count from 1, so number 3 reads element 2. A number out of range, or a missing
// id list, gives the shared empty text.
const std::string& TSeenMessages::Id(int number) const {
    static const std::string none;
    if (!ids_ || number < 1 || static_cast<size_t>(number) > ids_->size())
        return none;
    return (*ids_)[static_cast<size_t>(number - 1)];
}

bool TSeenMessages::Stored(int number) const {
    return FirstStored(number).has_value();
}

// Counts messages 1..count that have no record entry; a count of 0 or less gives 0.
int TSeenMessages::NewCount(int count) const {
    int fresh = 0;
    for (int number = 1; number <= count; ++number)
        fresh += Stored(number) ? 0 : 1;
    return fresh;
}

std::optional<std::time_t> TSeenMessages::FirstStored(int number) const {
    const std::string& id = Id(number);
    if (id.empty())
        return std::nullopt;
    const TSeenEntry* entry = record_->Find(id);
    if (entry == nullptr)
        return std::nullopt;
    return entry->FirstStored;
}

// A message without an id is not recorded, so it keeps counting as new.
void TSeenMessages::RecordStored(int number, std::time_t when, const std::string& folder) {
    const std::string& id = Id(number);
    if (!id.empty())
        record_->Add(id, when, folder);
}

} // namespace varnok
