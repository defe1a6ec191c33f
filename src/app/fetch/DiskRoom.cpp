// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/fetch/DiskRoom.h"

#include "app/common/SharedValues.h"
#include "app/fetch/FetchStatus.h"
#include "platform/Cp1251.h"
#include "platform/DiskSpace.h"
#include "platform/FileUtils.h"
#include "platform/StrUtils.h"

#include <filesystem>

namespace varnok {

namespace {

// The size rounded up and the room rounded down: a message that does not fit
// never shows a size below the room.
std::string MegabytesUp(int64_t bytes) {
    return Megabytes((static_cast<uint64_t>(bytes) * 10 + (uint64_t{1} << 20) - 1) >> 20);
}

std::string MegabytesDown(int64_t bytes) {
    return Megabytes((static_cast<uint64_t>(bytes) * 10) >> 20);
}

} // namespace

std::string MailDiskFolder() {
    std::string mailDir = Cp1251ToUtf8(MailDir);
    if (DirectoryExists(mailDir))
        return mailDir;
    return std::filesystem::path(mailDir).parent_path().string();
}

std::string NoRoomFor(int number, int64_t size, const TFreeBytes& freeBytes) {
    if (size < 0)
        return {};
    for (const std::string& folder : {MailDiskFolder(), TemporaryFolder()}) {
        const int64_t free = freeBytes(folder);
        if (free < 0 || free >= size)
            continue;
        return Utf8ToCp1251("Нет места на диске для письма ") + IntToStr(number) + " (" + MegabytesUp(size) +
               Utf8ToCp1251(" МБ): в папке ") + Utf8ToCp1251(folder) + Utf8ToCp1251(" свободно ") +
               MegabytesDown(free) + Utf8ToCp1251(" МБ");
    }
    return {};
}

std::string TDiskRoom::NoRoomFor(int number, int64_t size) {
    if (size < 0)
        return {};
    // What each folder has left by the last look, looked at again when that
    // is stale or too little.
    std::string noRoom = varnok::NoRoomFor(number, size, [this, size](const std::string& folder) {
        TLook& look = looks_[folder];
        if (look.Free < 0 || look.AskedSince + size > look.Free / RelookShare ||
            look.Free - look.AskedSince < size)
            look = TLook{freeBytes_(folder), 0};
        return look.Free < 0 ? look.Free : look.Free - look.AskedSince;
    });
    if (noRoom.empty())
        for (auto& [folder, look] : looks_)
            look.AskedSince += size;
    return noRoom;
}

} // namespace varnok
