// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/seen/SeenMessages.h"

#include "platform/Cp1251.h"

#include <algorithm>

namespace varnok {

// Each usable id is looked up once. firstStored_ gets one slot per message, nullopt for an empty
// id or one the record lacks. When ids is nullopt, firstStored_ stays empty, so every number reads
// as not stored.
TSeenMessages::TSeenMessages(std::unique_ptr<TSeenRecord> record, std::optional<std::vector<std::string>> ids)
    : record_(std::move(record)), ids_(std::move(ids)) {
    if (!ids_)
        return;
    firstStored_.resize(ids_->size());
    for (size_t i = 0; i < ids_->size(); ++i)
        if (const std::string& id = (*ids_)[i]; !id.empty())
            if (const TSeenEntry* entry = record_->Find(id))
                firstStored_[i] = entry->FirstStored;
}

const std::string& TSeenMessages::Id(int number) const {
    // A static empty string lets numbers below 1 or past the count return a reference.
    static const std::string none;
    if (!ids_ || number < 1 || static_cast<size_t>(number) > ids_->size())
        return none;
    return (*ids_)[static_cast<size_t>(number - 1)];
}

bool TSeenMessages::Stored(int number) const {
    return FirstStored(number).has_value();
}

int TSeenMessages::NewCount(int count) const {
    int fresh = 0;
    for (int number = 1; number <= count; ++number) {
        const auto index = static_cast<size_t>(number - 1);
        // For count 3, with message 1 in the record and message 2 stored this session without an
        // id, fresh is 1.
        fresh += Stored(number) || (index < storedNow_.size() && storedNow_[index]) ? 0 : 1;
    }
    return fresh;
}

std::optional<std::time_t> TSeenMessages::FirstStored(int number) const {
    if (number < 1 || static_cast<size_t>(number) > firstStored_.size())
        return std::nullopt;
    return firstStored_[static_cast<size_t>(number - 1)];
}

void TSeenMessages::RecordStored(int number, std::time_t when, const std::string& folder) {
    if (number >= 1) {
        const auto index = static_cast<size_t>(number - 1);
        // storedNow_ grows on demand, so a message without a usable id still stops counting as
        // new. A number below 1 is ignored.
        if (index >= storedNow_.size())
            storedNow_.resize(index + 1);
        storedNow_[index] = true;
    }
    const std::string& id = Id(number);
    if (id.empty())
        return;
    record_->Add(id, when, folder);
    // A non-empty id means number lies within ids_, which firstStored_ matches in size. Add keeps
    // an earlier first time, so that earlier time is read back instead of `when`.
    if (const TSeenEntry* entry = record_->Find(id))
        firstStored_[static_cast<size_t>(number - 1)] = entry->FirstStored;
}

void TSeenMessages::ForgetIdsGone() {
    // Any empty id means the server's list is not trusted to name every message, so nothing is
    // dropped.
    if (!ids_ || std::any_of(ids_->begin(), ids_->end(), [](const std::string& id) { return id.empty(); }))
        return;
    const auto stored = static_cast<size_t>(std::count_if(firstStored_.begin(), firstStored_.end(),
                                                          [](const auto& time) { return time.has_value(); }));
    // Each counted message has its id in the record. With distinct ids, for example 10 messages, 7
    // counted and a record of 9, two ids are gone and KeepOnly runs. Equal counts skip that
    // rewrite.
    if (stored != record_->Size())
        record_->KeepOnly(*ids_);
}

std::string NewMessagesText(int fresh, int count) {
    return Utf8ToCp1251("Новых писем: " + std::to_string(fresh) + " из " + std::to_string(count));
}

} // namespace varnok
