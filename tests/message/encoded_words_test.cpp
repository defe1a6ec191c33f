// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "message/EncodedWords.h"
#include "message/Iso2022Jp.h"
#include "message/Message.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace varnok;
using namespace std::string_literals;

namespace {

// "Привет" and friends in Windows-1251.
const std::string kPrivet = "\xCF\xF0\xE8\xE2\xE5\xF2";
// Windows-1251 bytes serve as non-ASCII words to encode and as the expected output of windows-1251
// words.
const std::string kMir = "\xEC\xE8\xF0";
const std::string kIvan = "\xC8\xE2\xE0\xED";
const std::string kPetrov = "\xCF\xE5\xF2\xF0\xEE\xE2";

// "テスト" in both Japanese encodings.
const std::string kTestSjis = "\x83\x65\x83\x58\x83\x67";
// ESC $ B switches ISO-2022-JP into JIS X 0208 and ESC ( B switches back to ASCII; between them
// each character is two 7-bit bytes.
const std::string kTestJis = "\x1B$B%F%9%H\x1B(B";

// Returns the pieces between separators with empty pieces kept, so n separators give n+1 pieces
// and text with none gives itself. For example, "a\r\n\tb" split at "\r\n" gives "a" and "\tb".
std::vector<std::string> SplitAt(const std::string& s, const std::string& sep) {
    std::vector<std::string> r;
    size_t from = 0;
    // from moves past each match, so the next search starts after the separator just consumed.
    for (size_t at = s.find(sep); at != std::string::npos; at = s.find(sep, from)) {
        r.push_back(s.substr(from, at - from));
        from = at + sep.size();
    }
    r.push_back(s.substr(from));
    return r;
}

// Drops each CRLF-TAB fold, so a decoded folded header can be compared with the unfolded text.
std::string WithoutFolds(std::string s) {
    std::string r;
    for (const auto& piece : SplitAt(s, "\r\n\t"))
        r += piece;
    return r;
}

// Sets LC_ALL, LC_CTYPE and LANG for one scope.
class TLocaleEnv {
  public:
    // All three variables are saved before any is changed, so the destructor can restore them.
    // nullptr unsets a variable, while "" sets it to an empty value.
    TLocaleEnv(const char* lcAll, const char* lcCtype, const char* lang) {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
        Set("LC_ALL", lcAll);
        Set("LC_CTYPE", lcCtype);
        Set("LANG", lang);
    }
    // Restores in kNames order, the same order in which saved_ was filled. A variable that did not
    // exist before is unset again.
    ~TLocaleEnv() {
        for (size_t i = 0; i < 3; ++i)
            Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }

  private:
    static void Set(const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

} // namespace

TEST(DecodeHeaderWords, DecodesIsoAndWindowsWordsOnly) {
    struct Row {
        std::string value;
        std::string decoded;
    } rows[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"=?windows-1251?Q?=CF=F0=E8=E2=E5=F2?=", kPrivet},
        {"=?WINDOWS-1251?B?z/Do4uXy?=", kPrivet},
        {"=?iso-8859-5?Q?=BF=E0=D8=D2=D5=E2?=", "\xBF\xE0\xD8\xD2\xD5\xE2"},
        {"=?ISO-8859-5?b?v+DY0tXi?=", "\xBF\xE0\xD8\xD2\xD5\xE2"},
        // other charsets stay encoded
        {"=?koi8-r?Q?=F0=D2=C9=D7=C5=D4?=", "=?koi8-r?Q?=F0=D2=C9=D7=C5=D4?="},
        {"=?KOI8-R?B?8NLJ18XU?=", "=?KOI8-R?B?8NLJ18XU?="},
        {"=?utf-8?B?0J/RgNC40LLQtdGC?=", "=?utf-8?B?0J/RgNC40LLQtdGC?="},
        {"Re: =?UTF-8?Q?a?= =?ISO-8859-1?Q?b?=", "Re: =?UTF-8?Q?a?= b"},
        // a word without its closing "?=" stays, and decoding ends
        {"=?WINDOWS-1251?Q?=CF=F0", "=?WINDOWS-1251?Q?=CF=F0"},
        {"=?WINDOWS-1251?B?z/Do4uXy", "=?WINDOWS-1251?B?z/Do4uXy"},
        // the blank between two adjacent words stays
        {"=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=", "a b"},
        {"=?ISO-8859-1?Q?a?==?ISO-8859-1?Q?b?=", "ab"},
        {"=?ISO-8859-1?Q?a=3Db?=", "a=b"},
        {"=?ISO-8859-1?Q?caf=E9?=", "caf\xE9"},
        {"=?iso-8859-1?q?Hello_World?= again", "Hello World again"},
        {"=?ISO-8859-1?Q?=e9?=", "\xE9"},
        // an "=" too close to the end is copied
        {"=?ISO-8859-1?Q?a=?=", "a="},
        {"=?ISO-8859-1?Q?a=4?=", "a=4"},
        // base64 padding yields NUL bytes, which are removed
        {"=?ISO-8859-1?B?QQ==?=", "A"},
        {"=?ISO-8859-1?B?QUI?=", "AB"},
        {"=?ISO-8859-1?Q?"
         "?=",
         ""},
        {"a\0b"s, "ab"},
        {"=?ISO-8859-1?Q?a=00b?=", "ab"},
        // words of both kinds, in any order
        {"=?windows-1251?Q?=C0?= and =?ISO-8859-1?Q?b?=", "\xC0 and b"},
        // ISO-2022-JP becomes Shift_JIS
        {"=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", kTestSjis},
        {"=?iso-2022-jp?Q?=1B$B%F%9%H=1B(B?=", kTestSjis},
        // decoded text is not decoded a second time
        {"=?ISO-8859-1?Q?=3D=3FISO-8859-1=3FQ=3Fx=3F=3D?=", "=?ISO-8859-1?Q?x?="},
        {"=?ISO-8859-1?Q?=3D=3FWINDOWS-1251=3FQ=3Fx=3F=3D?=", "=?WINDOWS-1251?Q?x?="},
        // malformed words stay as they are
        {"=?", "=?"},
        {"=?ISO", "=?ISO"},
        {"=?ISO?Q", "=?ISO?Q"},
        {"=?ISO?"
         "?=",
         "=?ISO?"
         "?="},
        {"=?ISO??"
         "?=",
         ""},
        {"?= =?WINDOWS", "?= =?WINDOWS"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        // Decoded bytes stay in the word's own charset, as the ISO-8859-5 rows show; only
        // ISO-2022-JP text is converted.
        EXPECT_EQ(DecodeHeaderWords(r.value), r.decoded);
    }
}

// The two characters after "=" get a "$" prefix and are converted as a hex integer, so a non-hex
// pair raises EConvertError quoting that text. "= 1" shows that the pair is taken even when it
// holds a blank. The last row shows that the error still comes from a later word after an earlier
// one has decoded.
TEST(DecodeHeaderWords, BadQEscapeRaisesConversionError) {
    struct Row {
        const char* value;
        const char* message;
    } rows[] = {
        {"=?ISO-8859-1?Q?a=ZZb?=", "'$ZZ' is not a valid integer value"},
        {"ok =?windows-1251?q?=C0=4G?=", "'$4G' is not a valid integer value"},
        {"=?ISO-8859-1?Q?= 1x?=", "'$ 1' is not a valid integer value"},
        {"=?ISO-8859-1?Q?x?= =?ISO-8859-1?Q?=?X?=", "'$?X' is not a valid integer value"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        try {
            (void)DecodeHeaderWords(r.value);
            // ADD_FAILURE lets the loop go on to the remaining rows, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), r.message);
        }
    }
    // a koi8-r word is never looked into
    EXPECT_EQ(DecodeHeaderWords("=?koi8-r?Q?=ZZ?="), "=?koi8-r?Q?=ZZ?=");
}

// Covers huge words, words never closed, long runs of "=" and "?", and NULs inside a word's
// header.
TEST(DecodeHeaderWords, HostileValuesNeitherCrashNorGrow) {
    const std::string big(100 * 1024, 'x');
    std::string manyStarts; // every word runs into the next one's start
    for (int i = 0; i < 10000; ++i)
        manyStarts += "=?ISO-8859-1?Q?";
    std::string unclosed;
    for (int i = 0; i < 10000; ++i)
        unclosed += "=?ISO-8859-1?Q?x =?WINDOWS-1251?B?y ";
    std::string manyWords;
    for (int i = 0; i < 10000; ++i)
        manyWords += "=?ISO-8859-1?Q?ab?==?windows-1251?B?QUJD?=";
    const std::string rows[] = {
        "=?ISO-8859-1?B?" + big + "?=",
        "=?WINDOWS-1251?Q?" + big,
        "=?ISO-8859-1?Q?" + std::string(100000, '_') + "?=",
        manyStarts,
        manyStarts + "?=",
        unclosed,
        std::string(100000, '?'),
        std::string(50000, '=') + std::string(50000, '?'),
        "=?ISO\0-8859-1?Q?a?="s,
        "=?WINDOWS?\0?\0?="s,
        std::string(1000, '\0'),
        manyWords,
    };
    for (const auto& value : rows) {
        SCOPED_TRACE(value.substr(0, 40));
        std::string decoded;
        try {
            decoded = DecodeHeaderWords(value);
        } catch (const EConvertError&) {
        }
        EXPECT_LE(decoded.size(), value.size());
        EXPECT_EQ(decoded.find('\0'), std::string::npos);
    }
    // None of these words is closed, so decoding stops at the first one and the text comes back
    // unchanged.
    EXPECT_EQ(DecodeHeaderWords(unclosed), unclosed);
    // Each unit decodes to "ab" plus "ABC" from base64 "QUJD", which is 5 bytes. The words touch
    // with no blank between them, so 10000 units give 50000 bytes.
    EXPECT_EQ(DecodeHeaderWords(manyWords).size(), 10000u * 5);
}

// A blank-separated word is encoded only if it holds a non-ASCII byte, a byte such as 0x07 or one
// of the given specials. Neighbouring words that need encoding share one encoded word, with their
// separator written as "_" or "=09". Inside an encoded word "=", "?" and "_" are escaped, while
// plain words keep them. The letter is written as given, so 'q' stays lowercase. In B, four bytes
// become "yOLg7Q==" with padding.
TEST(EncodeHeaderWords, EncodesOnlyTheWordsThatNeedIt) {
    struct Row {
        std::string text;
        std::string specials;
        char letter;
        std::string charSet;
        std::string encoded;
    } rows[] = {
        {"", "", 'Q', "ISO-8859-1", ""},
        {"Hello world", "", 'Q', "ISO-8859-1", "Hello world"},
        {"a_b=c?d", "", 'Q', "ISO-8859-1", "a_b=c?d"},
        {kPrivet + " " + kMir + " hello", "", 'Q', "ISO-8859-1",
         "=?ISO-8859-1?Q?=CF=F0=E8=E2=E5=F2_=EC=E8=F0?= hello"},
        {"Re: " + kPrivet + " and " + kMir, "", 'q', "ISO-8859-1",
         "Re: =?ISO-8859-1?q?=CF=F0=E8=E2=E5=F2?= and =?ISO-8859-1?q?=EC=E8=F0?="},
        {"  " + kPrivet + "  ", "", 'Q', "ISO-8859-1", "  =?ISO-8859-1?Q?=CF=F0=E8=E2=E5=F2?=  "},
        {kPrivet + "=?_", "", 'Q', "ISO-8859-1", "=?ISO-8859-1?Q?=CF=F0=E8=E2=E5=F2=3D=3F=5F?="},
        {"\t" + kPrivet + "\t" + kMir, "", 'Q', "ISO-8859-1",
         "\t=?ISO-8859-1?Q?=CF=F0=E8=E2=E5=F2=09=EC=E8=F0?="},
        {"bell\x07", "", 'Q', "ISO-8859-1", "=?ISO-8859-1?Q?bell=07?="},
        {"a.b c", ".", 'Q', "ISO-8859-1", "=?ISO-8859-1?Q?a=2Eb?= c"},
        {kPrivet, "", 'B', "windows-1251", "=?windows-1251?B?z/Do4uXy?="},
        {kIvan, "", 'B', "windows-1251", "=?windows-1251?B?yOLg7Q==?="},
        {"\xA8\xE6", "", 'B', "windows-1251", "=?windows-1251?B?qOY=?="},
        // "8" writes the text unchanged
        {kPrivet + " x", "", '8', "ISO-8859-1", kPrivet + " x"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(EncodeHeaderWords(r.text, r.specials, r.letter, TTransfer::bit8, r.charSet), r.encoded);
        // bit7 behaves as bit8
        EXPECT_EQ(EncodeHeaderWords(r.text, r.specials, r.letter, TTransfer::bit7, r.charSet), r.encoded);
    }
}

// Bytes 0xC0..0xFF repeat to make a 200-byte non-ASCII word that must be split, followed by a
// plain " tail".
TEST(EncodeHeaderWords, FoldsIntoWordsOfAtMost75Characters) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += static_cast<char>(0xC0 + i % 64);
    text += " tail";
    // A word may hold 75 characters. With Q and "ISO-8859-1" the frame takes 15 + 2 = 17, so 19
    // bytes of 3 characters fit (74), and a 20th would make 77. With B and "windows-1251" the
    // frame is 19, and 56 base64 characters (42 bytes) fill exactly 75. With "ISO-8859-5", 14
    // groups of four give 73, and a 15th group would make 77.
    struct Row {
        char letter;
        std::string charSet;
        size_t firstWord; // the first word is filled as far as it can be
    } rows[] = {
        {'Q', "ISO-8859-1", 17 + 19 * 3},
        {'B', "windows-1251", 75},
        {'Q', "windows-1251", 19 + 18 * 3},
        {'B', "ISO-8859-5", 17 + 14 * 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(1, r.letter) + " " + r.charSet);
        const std::string encoded = EncodeHeaderWords(text, "", r.letter, TTransfer::bit8, r.charSet);
        const auto lines = SplitAt(encoded, "\r\n");
        // More than three lines proves that the text was split several times.
        ASSERT_GT(lines.size(), 3u);
        EXPECT_EQ(lines.front().size(), r.firstWord);
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            std::string word = lines[i];
            // Each fold is CRLF followed by a TAB, which starts every line after the first.
            if (i > 0) {
                ASSERT_EQ(word.substr(0, 1), "\t");
                word.erase(0, 1);
            }
            // The plain " tail" follows the last encoded word on the same line and does not count
            // toward the 75.
            if (i + 1 == lines.size()) {
                ASSERT_EQ(word.substr(word.size() - 5), " tail");
                word.resize(word.size() - 5);
            }
            EXPECT_LE(word.size(), 75u);
            // Every piece repeats the full "=?charset?letter?" header, so each piece decodes on
            // its own.
            EXPECT_EQ(word.substr(0, 2 + r.charSet.size() + 3), "=?" + r.charSet + "?" + r.letter + "?");
            EXPECT_EQ(word.substr(word.size() - 2), "?=");
            EXPECT_EQ(word.find(' '), std::string::npos);
        }
        // Decoding keeps the whitespace between adjacent words, so the folds are stripped before
        // comparing.
        EXPECT_EQ(WithoutFolds(DecodeHeaderWords(encoded)), text);
    }
}

// The 80-character charset makes the frame alone longer than 75, yet each word still takes one
// encoded byte and none comes out empty.
TEST(EncodeHeaderWords, OverlongCharsetNamesGiveNoEmptyWords) {
    const std::string charSet(80, 'C');
    const std::string begin = "=?" + charSet + "?Q?";
    EXPECT_EQ(EncodeHeaderWords("\xC0\xC1", "", 'Q', TTransfer::bit8, charSet),
              begin + "=C0?=\r\n\t" + begin + "=C1?=");
}

// Each text must come back exactly for both letters and all three charsets. This includes "_",
// "=", "?", blanks at the ends, and the bytes 0x01, 0x7F and 0xFF.
TEST(EncodeHeaderWords, DecodingGivesTheTextBack) {
    const std::string texts[] = {
        kPrivet,
        kPrivet + " " + kMir,
        kPrivet + ", " + kMir + "! hello",
        "a_b=c?d " + kPrivet,
        "\t\xA8\xE6\t" + kMir + " ",
        "Re: [list] " + kPrivet + "  " + kMir + "  (ok)",
        "\x01\x7F\xFF _=?\xC0",
        std::string("x"),
    };
    for (char letter : {'Q', 'B'}) {
        for (const char* charSet : {"ISO-8859-1", "windows-1251", "ISO-8859-5"}) {
            for (const auto& text : texts) {
                SCOPED_TRACE(std::string(1, letter) + " " + charSet + " " + text);
                const std::string encoded = EncodeHeaderWords(text, "", letter, TTransfer::bit8, charSet);
                EXPECT_EQ(DecodeHeaderWords(encoded), text);
            }
        }
    }
}

// The Shift_JIS text is converted to ISO-2022-JP before base64, and decoding converts it back.
TEST(EncodeHeaderWords, Iso2022JpTransfer) {
    const std::string encoded = EncodeHeaderWords(kTestSjis, "", 'B', TTransfer::iso2022jp, "ISO-2022-JP");
    EXPECT_EQ(encoded, "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=");
    EXPECT_EQ(DecodeHeaderWords(encoded), kTestSjis);
    // "8" still converts, it only skips the encoding
    EXPECT_EQ(EncodeHeaderWords("ab" + kTestSjis, "", '8', TTransfer::iso2022jp, "ISO-2022-JP"),
              "ab" + kTestJis);
}

// An empty name gives the bare address. A plain name is quoted, with '"' and '\' escaped by a
// backslash. A name with a non-ASCII byte is encoded instead, and then ".", "(" and ")" are
// escaped too. An empty address still gets "<>".
TEST(EncodeAddressForHeader, NamesAreQuotedOrEncoded) {
    struct Row {
        std::string address;
        std::string name;
        char letter;
        std::string charSet;
        std::string encoded;
    } rows[] = {
        {"a@b.c", "", 'Q', "ISO-8859-1", "a@b.c"},
        {"odd address", "", 'Q', "ISO-8859-1", "odd address"},
        {"a@b.c", "John", 'Q', "ISO-8859-1", "\"John\" <a@b.c>"},
        {"a@b.c", "Smith, John", 'Q', "ISO-8859-1", "\"Smith, John\" <a@b.c>"},
        {"a@b.c", "say \"hi\" \\o/", 'Q', "ISO-8859-1", "\"say \\\"hi\\\" \\\\o/\" <a@b.c>"},
        {"", "Nobody", 'Q', "ISO-8859-1", "\"Nobody\" <>"},
        {"a@b.c", kIvan + " " + kPetrov, 'Q', "ISO-8859-1",
         "=?ISO-8859-1?Q?=C8=E2=E0=ED_=CF=E5=F2=F0=EE=E2?= <a@b.c>"},
        // with a non-ASCII byte the address specials are encoded too
        {"a@b.c", "\xC8. " + kPetrov + " (Boss)", 'Q', "ISO-8859-1",
         "=?ISO-8859-1?Q?=C8=2E_=CF=E5=F2=F0=EE=E2_=28Boss=29?= <a@b.c>"},
        {"a@b.c", kIvan, 'B', "windows-1251", "=?windows-1251?B?yOLg7Q==?= <a@b.c>"},
        // a TAB separates words, so nothing of this name needs encoding
        {"a@b.c", "tab\there", 'Q', "ISO-8859-1", "tab\there <a@b.c>"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh item per row keeps one row's name out of the next.
        TIdEMailAddressItem item;
        item.SetAddress(r.address);
        item.SetName(r.name);
        EXPECT_EQ(EncodeAddressForHeader(item, r.letter, TTransfer::bit8, r.charSet), r.encoded);
    }
}

// Items are joined with ", ", each in the same form as in the single-address test, and an empty
// list gives an empty string.
TEST(EncodeAddressListForHeader, JoinsItemsWithCommaBlank) {
    TIdEMailAddressList list;
    EXPECT_EQ(EncodeAddressListForHeader(list, 'Q', TTransfer::bit8, "ISO-8859-1"), "");
    list.Add().SetAddress("a@b.c");
    EXPECT_EQ(EncodeAddressListForHeader(list, 'Q', TTransfer::bit8, "ISO-8859-1"), "a@b.c");
    // The item is filled through the reference Add returns, after it is already in the list.
    TIdEMailAddressItem& john = list.Add();
    john.SetAddress("j@x.com");
    john.SetName("John");
    TIdEMailAddressItem& ivan = list.Add();
    ivan.SetAddress("i@x.ru");
    ivan.SetName(kIvan);
    EXPECT_EQ(EncodeAddressListForHeader(list, 'Q', TTransfer::bit8, "ISO-8859-1"),
              "a@b.c, \"John\" <j@x.com>, =?ISO-8859-1?Q?=C8=E2=E0=ED?= <i@x.ru>");
}

// Only the language part counts, and it must be exactly "zh", "ja" or "ko", so "zhx_CN" and
// "jam_JM" fall back to Q and ISO-8859-1. zh_CN in any form gives GB2312, and every other zh gives
// Big5. Only ja changes the transfer, to iso2022jp.
TEST(HeaderEncoding, ChosenFromTheLocaleLanguage) {
    struct Row {
        const char* locale;
        TTransfer transfer;
        char letter;
        const char* charSet;
    } rows[] = {
        {"zh_CN.GB2312", TTransfer::bit8, 'B', "GB2312"},
        {"zh_CN", TTransfer::bit8, 'B', "GB2312"},
        {"zh_CN.UTF-8@pinyin", TTransfer::bit8, 'B', "GB2312"},
        {"zh_TW.Big5", TTransfer::bit8, 'B', "Big5"},
        {"zh_HK.UTF-8", TTransfer::bit8, 'B', "Big5"},
        {"zh", TTransfer::bit8, 'B', "Big5"},
        {"ja_JP.UTF-8", TTransfer::iso2022jp, 'B', "ISO-2022-JP"},
        {"ja", TTransfer::iso2022jp, 'B', "ISO-2022-JP"},
        {"ko_KR.EUC-KR", TTransfer::bit8, 'B', "EUC-KR"},
        {"ru_RU.UTF-8", TTransfer::bit8, 'Q', "ISO-8859-1"},
        {"ru_RU.CP1251", TTransfer::bit8, 'Q', "ISO-8859-1"},
        {"en_US.UTF-8", TTransfer::bit8, 'Q', "ISO-8859-1"},
        {"C", TTransfer::bit8, 'Q', "ISO-8859-1"},
        {"", TTransfer::bit8, 'Q', "ISO-8859-1"},
        {"zhx_CN", TTransfer::bit8, 'Q', "ISO-8859-1"},
        {"jam_JM", TTransfer::bit8, 'Q', "ISO-8859-1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.locale);
        // The outputs start with values no row expects, so each check proves that the function
        // wrote that output.
        TTransfer transfer = TTransfer::bit7;
        char letter = '?';
        std::string charSet = "stale";
        HeaderEncodingForLocale(r.locale, transfer, letter, charSet);
        EXPECT_EQ(transfer, r.transfer);
        EXPECT_EQ(letter, r.letter);
        EXPECT_EQ(charSet, r.charSet);
    }
}

// LC_ALL wins over LC_CTYPE, which wins over LANG. The second row shows that an empty LC_ALL
// counts as unset, and with none set the ISO-8859-1 default applies.
TEST(HeaderEncoding, SystemLocaleFromEnvironment) {
    struct Row {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        const char* charSet;
    } rows[] = {
        {"ja_JP.UTF-8", "ko_KR", "zh_CN", "ISO-2022-JP"},
        {"", "ko_KR.UTF-8", "zh_CN", "EUC-KR"},
        {nullptr, nullptr, "zh_CN.GB2312", "GB2312"},
        {nullptr, nullptr, nullptr, "ISO-8859-1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.charSet);
        TLocaleEnv env(r.lcAll, r.lcCtype, r.lang);
        // Only charSet is checked below, so transfer and letter need no start value.
        TTransfer transfer;
        char letter;
        std::string charSet;
        DefaultHeaderEncoding(transfer, letter, charSet);
        EXPECT_EQ(charSet, r.charSet);
    }
}

// The locale defaults are applied first. The event then receives them and may replace all three,
// while a null event leaves the defaults in place.
TEST(HeaderEncoding, PrepareFiresTheEventAfterTheDefaults) {
    TLocaleEnv env("ko_KR.EUC-KR", nullptr, nullptr);
    // The start values differ from the EUC-KR defaults, so the overwrite is visible.
    TTransfer transfer = TTransfer::iso2022jp;
    char letter = '?';
    std::string charSet;

    PrepareHeaderEncoding(nullptr, nullptr, transfer, letter, charSet);
    EXPECT_EQ(transfer, TTransfer::bit8);
    EXPECT_EQ(letter, 'B');
    EXPECT_EQ(charSet, "EUC-KR");

    TIdMessage message;
    TIdMessage* sender = &message;
    TIdMessage* seenSender = nullptr;
    std::string seenCharSet;
    // Capturing by reference lets the lambda record the sender and charset it was given.
    const TIdInitializeIsoEvent event = [&](TIdMessage* s, TTransfer& t, char& h, std::string& c) {
        seenSender = s;
        seenCharSet = c;
        t = TTransfer::bit7;
        h = 'Q';
        c = "KOI8-R";
    };
    PrepareHeaderEncoding(sender, event, transfer, letter, charSet);
    EXPECT_EQ(seenSender, sender);
    EXPECT_EQ(seenCharSet, "EUC-KR");
    EXPECT_EQ(transfer, TTransfer::bit7);
    EXPECT_EQ(letter, 'Q');
    EXPECT_EQ(charSet, "KOI8-R");
}

// ESC $ B starts double-byte mode and ESC ( B returns to ASCII. In double-byte mode each pair of
// 7-bit bytes becomes one Shift_JIS character, so "%F" becomes 0x83 0x65.
TEST(Iso2022Jp, JisToShiftJis) {
    struct Row {
        std::string jis;
        std::string sjis;
    } rows[] = {
        {"", ""},
        {"plain", "plain"},
        {kTestJis, kTestSjis},
        {"abc\x1B$B%F\x1B(Bxyz", "abc\x83\x65xyz"},
        {"\x1B$BF|K\\8l\x1B(B", "\x93\xFA\x96\x7B\x8C\xEA"},
        // a lone last byte in double-byte mode is dropped
        {"\x1B$B%F%", "\x83\x65"},
        // unknown three-byte escapes are dropped, the mode stays
        {"a\x1B(Jb", "ab"},
        {"\x1B$B%F\x1B(J%F", "\x83\x65\x83\x65"},
        // an escape among the last two bytes is dropped alone
        {"ab\x1B$", "ab$"},
        {"ab\x1B", "ab"},
        // a lone byte before an escape does not swallow the escape
        {"\x1B$B%F%\x1B(Bz", "\x83\x65z"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.jis);
        EXPECT_EQ(JisToShiftJis(r.jis), r.sjis);
    }
}

// A run of double-byte characters is wrapped in a single ESC $ B … ESC ( B pair, and ASCII between
// runs passes through.
TEST(Iso2022Jp, ShiftJisToJis) {
    struct Row {
        std::string sjis;
        std::string jis;
    } rows[] = {
        {"", ""},
        {"plain", "plain"},
        {kTestSjis, kTestJis},
        {"abc" + kTestSjis + "x", "abc" + kTestJis + "x"},
        {"\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\x20\x61\x62\x63\x20\x8A\xBF\x8E"
         "\x9A\x81\x5B",
         "\x1B$BF|K\\8l$N%F%-%9%H\x1B(B abc \x1B$B4A;z!<\x1B(B"},
        // half-width katakana, sound marks merged where a letter exists
        {"\xB6\xDE", "\x1B$B%,\x1B(B"},
        {"\xCA\xDF", "\x1B$B%Q\x1B(B"},
        {"\xCE\xDF\xC4\xDE\xC2\xDE", "\x1B$B%]%I%E\x1B(B"},
        {"\xB3\xDE", "\x1B$B%t\x1B(B"},
        {"\xA6\xDE", "\x1B$B%r!+\x1B(B"},
        {"\xB1\xDF", "\x1B$B%\"!,\x1B(B"},
        {"\xDE", "\x1B$B!+\x1B(B"},
        {"\xB6", "\x1B$B%+\x1B(B"},
        // bytes without a JIS X 0208 character are dropped
        {"\x80"
         "a\xA0"
         "b\xFD"
         "c\xFE\xFF",
         "abc"},
        {"\xF0\x40z\xFC\xFC", "z"},
        {"a\x83", "a"},
        {"\x83"
         "1",
         "1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sjis);
        EXPECT_EQ(ShiftJisToJis(r.sjis), r.jis);
    }
}

// The 63 half-width katakana bytes 0xA1..0xDF map, in order, to the 63 two-byte Shift_JIS
// characters listed.
TEST(Iso2022Jp, HalfWidthKatakanaBecomeTheirFullWidthForms) {
    // Shift_JIS of the full-width forms of 0xA1..0xDF, in order.
    const std::string fullWidth =
        "\x81\x42\x81\x75\x81\x76\x81\x41\x81\x45\x83\x92\x83\x40\x83\x42\x83\x44\x83\x46\x83\x48\x83\x83\x83"
        "\x85"
        "\x83\x87\x83\x62\x81\x5B\x83\x41\x83\x43\x83\x45\x83\x47\x83\x49\x83\x4A\x83\x4C\x83\x4E\x83\x50\x83"
        "\x52"
        "\x83\x54\x83\x56\x83\x58\x83\x5A\x83\x5C\x83\x5E\x83\x60\x83\x63\x83\x65\x83\x67\x83\x69\x83\x6A\x83"
        "\x6B"
        "\x83\x6C\x83\x6D\x83\x6E\x83\x71\x83\x74\x83\x77\x83\x7A\x83\x7D\x83\x7E\x83\x80\x83\x81\x83\x82\x83"
        "\x84"
        "\x83\x86\x83\x88\x83\x89\x83\x8A\x83\x8B\x83\x8C\x83\x8D\x83\x8F\x83\x93\x81\x4A\x81\x4B";
    // 63 characters of 2 bytes each.
    ASSERT_EQ(fullWidth.size(), 63u * 2);
    for (int b = 0xA1; b <= 0xDF; ++b) {
        SCOPED_TRACE(b);
        // a blank after each keeps a following mark from merging
        const std::string half{static_cast<char>(b), ' '};
        // Going to JIS and back turns each half-width byte into its full-width Shift_JIS form,
        // still followed by the blank.
        EXPECT_EQ(JisToShiftJis(ShiftJisToJis(half)),
                  fullWidth.substr(static_cast<size_t>(b - 0xA1) * 2, 2) + " ");
    }
}

// Lead bytes skip 0xA0..0xDF, the single-byte katakana, and trail bytes skip 0x7F, which leaves
// 188 trail bytes per lead.
TEST(Iso2022Jp, DoubleByteShiftJisSurvivesTheRoundTrip) {
    // every JIS X 0208 position through Shift_JIS and back
    std::string sjis;
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            sjis += static_cast<char>(lead);
            sjis += static_cast<char>(trail);
        }
        // The "a" after each lead's run forces a switch back to ASCII, so escapes between runs are
        // exercised too.
        sjis += "a";
    }
    const std::string jis = ShiftJisToJis(sjis);
    // Every JIS byte must be ESC or printable 7-bit ASCII in 0x21..0x7E.
    for (size_t i = 0; i < jis.size(); ++i) {
        const auto b = static_cast<unsigned char>(jis[i]);
        ASSERT_TRUE(b == 0x1B || (b >= 0x21 && b <= 0x7E)) << i;
    }
    // The exact round trip shows that no position was dropped or remapped.
    EXPECT_EQ(JisToShiftJis(jis), sjis);
}
