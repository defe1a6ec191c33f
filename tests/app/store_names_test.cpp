// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Names of stored messages' folders and files: the folder name rule, the
// cumulative collision names, the refused names, and the type test of
// attachments without an extension.

#include "app/common/ReplaceBadChars.h"
#include "app/fetch/StoreNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace varnok {
namespace {

TEST(StoreNamesTest, MakeDirNameReplacesOnlyQuotesColonsAndAngles) {
    EXPECT_EQ(MakeDirName("_OT_\"Ann\" <a@b.c>_O_It's: x/y\\z*?|_DATE_13:15:02"),
              "_OT_~Ann~ ~a@b.c~_O_It~s~ x/y\\z*?|_DATE_13~15~02");
}

// Every byte: the five punctuation characters and the control bytes become
// "~" in a folder name and the control bytes "_" in a file name; everything
// else, NUL (refused on its own) and the Cyrillic letters included, stays.
TEST(StoreNamesTest, ControlBytesNeverReachANameOnDisk) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool control = (b >= 0x01 && b <= 0x1F) || b == 0x7F || b == 0x98;
        SCOPED_TRACE(b);
        EXPECT_EQ(IsControlByte(c), control);
        const std::string text = std::string("a") + c + "b";
        const bool punctuation = c == '"' || c == '\'' || c == ':' || c == '<' || c == '>';
        EXPECT_EQ(MakeDirName(text), control || punctuation ? "a~b" : text);
        const std::string file = AttachmentBaseName(text);
        if (control)
            EXPECT_EQ(file, "a_b");
        else
            EXPECT_EQ(file, ReplaceBadChars(text, '_'));
    }
    EXPECT_EQ(MakeDirName("_OT_\x1B[31mred\x1B[0m\a_O_\t\r\n_DATE_"), "_OT_~[31mred~[0m~_O_~~~_DATE_");
}

// The same rules on the characters of a UTF-8 name: the control characters
// (C1 among them) are replaced whole, and every other character stays, also
// one whose bytes hold 0x98 or a punctuation byte's value.
TEST(StoreNamesTest, Utf8NamesAreMadeSafeByCharacters) {
    const struct {
        std::string name;
        std::string folder;
        std::string file;
    } rows[] = {
        {"Łódź 🎉 中文 Привет", "Łódź 🎉 中文 Привет", "Łódź 🎉 中文 Привет"},
        {"kiss 😘 ✘", "kiss 😘 ✘", "kiss 😘 ✘"}, // F0 9F 98 98 and E2 9C 98
        {"a\x1B[31m\u0098b\u0085c\u007Fd", "a~[31m~b~c~d", "a_[31m_b_c_d"},
        {"\"Ann\" <a@b.c>: It's", "~Ann~ ~a@b.c~~ It~s", "_Ann_ _a@b.c__ It's"},
        {"x/y\\z*?|", "x/y\\z*?|", "x_y_z___"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MakeDirName(row.name, TTextTarget::Utf8), row.folder);
        EXPECT_EQ(AttachmentBaseName(row.name, TTextTarget::Utf8), row.file);
    }
    EXPECT_EQ(AttachmentBaseName("", TTextTarget::Utf8), "attachment");
}

TEST(StoreNamesTest, UnsafeNames) {
    struct TCase {
        std::string name;
        bool folder; // refused as a folder name
        bool file;   // refused as an attachment name
    };
    const TCase cases[] = {
        {"_OT_a_O_b", false, false},
        {"_OT_x/../../y", true, true},
        {"_OT_x\\y", true, false},
        {std::string("_OT_a\0b", 7), true, true},
        {".", false, true},
        {"..", false, true},
        {"", false, true},
        {"...", false, false},
        {"report.pdf", false, false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(UnsafeFolderName(c.name), c.folder) << c.name;
        EXPECT_EQ(UnsafeFileName(c.name), c.file) << c.name;
    }
}

TEST(StoreNamesTest, CollisionNamesAppendCumulatively) {
    std::set<std::string> taken = {"name", "name0", "name01"};
    auto isTaken = [&](const std::string& n) { return taken.count(n) > 0; };
    TCollisionName picked = PickCollisionName("name", MaxCollisionNumbers, isTaken);
    EXPECT_EQ(picked.Name, "name012");
    EXPECT_EQ(picked.NumbersAppended, 3);

    picked = PickCollisionName("free", MaxCollisionNumbers, isTaken);
    EXPECT_EQ(picked.Name, "free");
    EXPECT_EQ(picked.NumbersAppended, 0);

    // Everything taken: the candidates stop after the last number.
    picked = PickCollisionName("n", MaxCollisionNumbers, [](const std::string&) { return true; });
    EXPECT_EQ(picked.NumbersAppended, MaxCollisionNumbers);
    std::string expected = "n";
    for (int i = 0; i < MaxCollisionNumbers; ++i)
        expected += std::to_string(i);
    EXPECT_EQ(picked.Name, expected);
}

// name plus 248 numbers is the last folder name used; beyond it the command
// gives up with the last candidate it tried.
TEST(StoreNamesTest, FolderNameAcceptedUpTo248Numbers) {
    struct TCase {
        int taken; // candidates that exist: name, name0, name01, ...
        bool accepted;
        int numbersInName;
    };
    const TCase cases[] = {
        {0, true, 0}, {1, true, 1}, {248, true, 248}, {249, false, 249}, {250, false, 250}, {251, false, 250},
    };
    for (const TCase& c : cases) {
        int calls = 0;
        const TFolderChoice choice =
            PickFolderName("n", [&](const std::string&) { return calls++ < c.taken; });
        EXPECT_EQ(choice.Accepted, c.accepted) << c.taken;
        std::string expected = "n";
        for (int i = 0; i < c.numbersInName; ++i)
            expected += std::to_string(i);
        EXPECT_EQ(choice.Name, expected) << c.taken;
    }
}

TEST(StoreNamesTest, AttachmentBaseName) {
    EXPECT_EQ(AttachmentBaseName("a\"b*c,d/e:f<g>h?i\\j|k.txt"), "a_b_c_d_e_f_g_h_i_j_k.txt");
    EXPECT_EQ(AttachmentBaseName(""), "attachment");
    EXPECT_EQ(AttachmentBaseName(".."), "..");
}

TEST(StoreNamesTest, PictureExtensionFromFirstBytes) {
    using namespace std::string_literals;
    struct TCase {
        std::string bytes;
        std::string extension;
    };
    const TCase cases[] = {
        {"GIF89a"s, ".GIF"},
        {"xgif"s, ".GIF"},
        {"BM\x36\x00\x0c"s, ".BMP"},
        {"..bm"s, ".BMP"},
        {"GIFBM"s, ".GIF"}, // the first test wins
        {"\xFF\xD8\xFF\xE0\x00\x10JFIF"s, ".JPG"},
        {"\x00\xFF\xD8\xFF\xE0"s, ".JPG"},
        {"\x00\x00\xFF\xD8\xFF\xE0"s, ".dat"}, // beyond the five bytes read
        {"\xFF\xD8\xFF\xE1"s, ".dat"},
        {"abc"s, ".dat"},
        {""s, ".dat"},
        {"1234GIF"s, ".dat"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PictureExtension(c.bytes), c.extension) << c.bytes;
}

TEST(StoreNamesTest, HtmlContentType) {
    EXPECT_TRUE(IsHtmlContentType("text/html; charset=utf-8"));
    EXPECT_TRUE(IsHtmlContentType("TEXT/XHTML"));
    EXPECT_FALSE(IsHtmlContentType("text/plain"));
    EXPECT_FALSE(IsHtmlContentType(""));
}

} // namespace
} // namespace varnok
