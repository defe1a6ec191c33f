// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The room for one fetch's messages: the disks are looked at again once an
// eighth of the room found could have been taken, and always before the
// answer that a message does not fit, so a fetch of many small messages
// looks a few times, not twice a message, and a disk that fills meanwhile is
// still found out.

#include "app/common/SharedValues.h"
#include "app/fetch/DiskRoom.h"
#include "platform/Cp1251.h"
#include "platform/DiskSpace.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace varnok {
namespace {

constexpr int64_t MB = int64_t{1} << 20;

// The mail folder is made by the first message stored: until then its disk
// is the one of the folder it is to be made in.
TEST(DiskRoom, TheMailFoldersDiskBeforeAndAfterTheFolderIsMade) {
    TTempFolder working;
    ASSERT_TRUE(working.Made());
    const std::string mail = working.Path() + "/mail_18.12.2026 14_05_09";
    MailDir = Utf8ToCp1251(mail);
    EXPECT_EQ(MailDiskFolder(), working.Path());
    ASSERT_TRUE(std::filesystem::create_directory(mail));
    EXPECT_EQ(MailDiskFolder(), mail);
}

TEST(DiskRoom, LooksAgainAfterAnEighthOfTheRoomAndBeforeSayingNo) {
    TTempFolder working;
    ASSERT_TRUE(working.Made());
    const std::string mail = working.Path() + "/mail";
    ASSERT_TRUE(std::filesystem::create_directory(mail));
    MailDir = Utf8ToCp1251(mail);
    const std::string temporary = TemporaryFolder();
    struct TCase {
        const char* what;
        int64_t mailFree; // as each look finds it, minus what was asked for
        int messages;
        int64_t size;
        int looks;   // at the mail folder
        int refused; // the number of the first message refused; 0: none
    };
    const TCase cases[] = {
        {"plenty of room: one look", 1000 * MB, 100, MB / 10, 1, 0},
        // An eighth of 100 MB, of 88 MB, of 77 MB: looks before messages 1,
        // 13, 24 and 33.
        {"a look each eighth of the room found", 100 * MB, 36, MB, 4, 0},
        {"the room runs out: 20 messages fit in 20 MB", 20 * MB, 30, MB, 0, 21},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, int> looks;
        int64_t asked = 0;
        TDiskRoom room([&](const std::string& folder) -> int64_t {
            ++looks[folder];
            return folder == mail ? c.mailFree - asked : int64_t{1} << 40;
        });
        int refused = 0;
        for (int number = 1; number <= c.messages && refused == 0; ++number) {
            const std::string noRoom = room.NoRoomFor(number, c.size);
            if (!noRoom.empty()) {
                refused = number;
                EXPECT_EQ(
                    Cp1251ToUtf8(noRoom).rfind("Нет места на диске для письма " + std::to_string(number), 0),
                    0u)
                    << Cp1251ToUtf8(noRoom);
            }
            asked += c.size;
        }
        EXPECT_EQ(refused, c.refused);
        if (c.looks > 0) {
            EXPECT_EQ(looks[mail], c.looks);
            EXPECT_EQ(looks[temporary], 1);
        }
    }
    // A size not known is never looked for.
    int looks = 0;
    TDiskRoom unknown([&](const std::string&) { return ++looks, int64_t{0}; });
    EXPECT_EQ(unknown.NoRoomFor(1, -1), "");
    EXPECT_EQ(looks, 0);
}

} // namespace
} // namespace varnok
