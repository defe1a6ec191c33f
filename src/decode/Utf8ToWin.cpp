#include "decode/Deco_module_ver2.h"

#include "platform/Cp1251.h"

#include <array>

namespace varnok {

namespace {

// Two-byte sequences give characters below 0x800 (Cyrillic among them); a
// table keeps the common case to one lookup.
const std::array<char, 0x800>& TwoByteTable() {
    static const std::array<char, 0x800> table = [] {
        std::array<char, 0x800> t{};
        for (char32_t cp = 0; cp < t.size(); ++cp)
            t[cp] = UnicodeToCp1251(cp);
        return t;
    }();
    return table;
}

bool IsContinuation(unsigned char c) {
    return c >= 0x80 && c <= 0xBF;
}

} // namespace

// A lead byte is only told apart by bit 0x20, so stray continuation bytes and
// the lead of a four-byte sequence start sequences of their own. Overlong forms
// decode to their value.
std::string Utf8ToWin(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    const auto& twoByte = TwoByteTable();
    std::string result(size, '\0');
    char* out = result.data();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            *out++ = static_cast<char>(lead);
            ++i;
        } else if ((lead & 0x20) == 0) {
            if (size - i < 2 || !IsContinuation(in[i + 1]))
                return {};
            *out++ = twoByte[((lead & 0x3Fu) << 6) | (in[i + 1] & 0x3Fu)];
            i += 2;
        } else {
            if (size - i < 3 || !IsContinuation(in[i + 1]) || !IsContinuation(in[i + 2]))
                return {};
            const char32_t cp = ((lead & 0x0Fu) << 12) | ((in[i + 1] & 0x3Fu) << 6) | (in[i + 2] & 0x3Fu);
            *out++ = UnicodeToCp1251(cp);
            i += 3;
        }
    }
    result.resize(static_cast<size_t>(out - result.data()));
    return result;
}

} // namespace varnok
