// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// ISO-2022-JP <-> Shift_JIS for header words. Only the JIS X 0208 set
// (ESC $B) and ASCII (ESC (B) are handled, which is what ISO-2022-JP mail
// headers carry.

#include "message/Iso2022Jp.h"

#include <array>
#include <cstdint>

namespace varnok {

namespace {

constexpr char kEsc = '\x1B';

// JIS X 0208 codes of the half-width katakana 0xA1..0xDF of JIS X 0201, in
// order: punctuation (row 1), small and plain katakana (row 5), the
// prolonged sound mark and the two sound marks as separate characters.
constexpr std::array<uint16_t, 63> kHalfWidthKana = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, // A1-A5: 。「」、・
    0x2572,                                 // A6: ヲ
    0x2521, 0x2523, 0x2525, 0x2527, 0x2529, // A7-AB: ァィゥェォ
    0x2563, 0x2565, 0x2567, 0x2543,         // AC-AF: ャュョッ
    0x213C,                                 // B0: ー
    0x2522, 0x2524, 0x2526, 0x2528, 0x252A, // B1-B5: アイウエオ
    0x252B, 0x252D, 0x252F, 0x2531, 0x2533, // B6-BA: カキクケコ
    0x2535, 0x2537, 0x2539, 0x253B, 0x253D, // BB-BF: サシスセソ
    0x253F, 0x2541, 0x2544, 0x2546, 0x2548, // C0-C4: タチツテト
    0x254A, 0x254B, 0x254C, 0x254D, 0x254E, // C5-C9: ナニヌネノ
    0x254F, 0x2552, 0x2555, 0x2558, 0x255B, // CA-CE: ハヒフヘホ
    0x255E, 0x255F, 0x2560, 0x2561, 0x2562, // CF-D3: マミムメモ
    0x2564, 0x2566, 0x2568,                 // D4-D6: ヤユヨ
    0x2569, 0x256A, 0x256B, 0x256C, 0x256D, // D7-DB: ラリルレロ
    0x256F, 0x2573,                         // DC-DD: ワン
    0x212B, 0x212C,                         // DE-DF: ゛゜
};

constexpr unsigned char kVoicedMark = 0xDE;
constexpr unsigned char kSemiVoicedMark = 0xDF;

// The full-width letter for a half-width one followed by a sound mark, or 0
// when JIS X 0208 has no such combined letter.
uint16_t CombinedKana(unsigned char kana, unsigned char mark) {
    const uint16_t plain = kHalfWidthKana[kana - 0xA1];
    if (mark == kVoicedMark) {
        if (kana == 0xB3) // ウ -> ヴ
            return 0x2574;
        if ((kana >= 0xB6 && kana <= 0xC4) || (kana >= 0xCA && kana <= 0xCE))
            return plain + 1; // カ..ト, ハ..ホ: the voiced letter follows
    } else if (mark == kSemiVoicedMark && kana >= 0xCA && kana <= 0xCE) {
        return plain + 2; // ハ..ホ: the semi-voiced letter comes second
    }
    return 0;
}

bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}
bool IsUserDefinedLead(unsigned char b) {
    return b >= 0xF0 && b <= 0xFC;
}
bool IsTrailByte(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

uint16_t ShiftJisPairToJis(unsigned char lead, unsigned char trail) {
    unsigned row = lead <= 0x9F ? (lead - 0x71u) * 2 + 1 : (lead - 0xB1u) * 2 + 1;
    unsigned cell = trail > 0x7F ? trail - 1u : trail;
    if (cell >= 0x9E) {
        ++row;
        cell -= 0x7D;
    } else {
        cell -= 0x1F;
    }
    return static_cast<uint16_t>(row << 8 | cell);
}

} // namespace

std::string JisToShiftJis(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    bool doubleByte = false;
    size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == kEsc) {
            if (i + 2 < bytes.size()) {
                const std::string_view seq = bytes.substr(i + 1, 2);
                if (seq == "$B")
                    doubleByte = true;
                else if (seq == "(B")
                    doubleByte = false;
                i += 3;
            } else {
                ++i;
            }
            continue;
        }
        if (!doubleByte) {
            out += bytes[i++];
            continue;
        }
        if (i + 1 >= bytes.size())
            break; // a lone last byte
        if (bytes[i + 1] == kEsc) {
            ++i; // a lone byte before an escape: drop it, keep the escape
            continue;
        }
        const auto c1 = static_cast<unsigned char>(bytes[i]);
        const auto c2 = static_cast<unsigned char>(bytes[i + 1]);
        const unsigned lead = ((c1 - 1u) >> 1) + (c1 < 95 ? 113u : 177u);
        unsigned trail;
        if (c1 % 2 == 0)
            trail = c2 + 126u;
        else
            trail = c2 < 96 ? c2 + 31u : c2 + 32u;
        out += static_cast<char>(lead & 0xFF);
        out += static_cast<char>(trail & 0xFF);
        i += 2;
    }
    return out;
}

std::string ShiftJisToJis(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 8);
    bool doubleByte = false;
    auto putDouble = [&](uint16_t code) {
        if (!doubleByte) {
            out += "\x1B$B";
            doubleByte = true;
        }
        out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    };

    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool hasNext = i + 1 < bytes.size();
        const auto next = hasNext ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        if (b < 0x80) {
            if (doubleByte) {
                out += "\x1B(B";
                doubleByte = false;
            }
            out += static_cast<char>(b);
            ++i;
        } else if (b >= 0xA1 && b <= 0xDF) {
            const uint16_t combined = hasNext ? CombinedKana(b, next) : 0;
            putDouble(combined != 0 ? combined : kHalfWidthKana[b - 0xA1]);
            i += combined != 0 ? 2 : 1;
        } else if (IsLeadByte(b)) {
            // A lead byte without a valid second byte is dropped alone, so a
            // following ASCII character survives.
            if (hasNext && IsTrailByte(next)) {
                putDouble(ShiftJisPairToJis(b, next));
                i += 2;
            } else {
                ++i;
            }
        } else if (IsUserDefinedLead(b)) {
            // User-defined characters have no JIS code: dropped whole.
            i += hasNext && IsTrailByte(next) ? 2 : 1;
        } else {
            ++i; // 0x80, 0xA0, 0xFD..0xFF
        }
    }
    if (doubleByte)
        out += "\x1B(B";
    return out;
}

} // namespace varnok
