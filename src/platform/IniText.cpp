// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/IniText.h"

#include <map>
#include <stdexcept>

namespace varnok {

namespace {

// Blanks and tabs dropped at both ends, without a copy.
std::string_view TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // Both ends are found in the same view: for " ab \t", first is 1 and the last non-blank is 2,
    // giving length 2, "ab"; an all-blank line returns empty above.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

void ReadIniText(std::string_view text, const TIniReading& reading) {
    // Each key's first line number, so a repeat can name where it was set; cleared at every
    // section line, so the same key may appear again in another section.
    std::map<std::string, int, std::less<>> keyLines; // of the section being read
    bool inSection = false;
    int number = 0;
    // A last line without LF is still read; a trailing LF ends the loop without adding an empty
    // line.
    for (size_t pos = 0; pos < text.size();) {
        const size_t lf = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        ++number;
        // Fail must raise; should it return, the logic_error stops the reading rather than going
        // on past a bad line.
        const auto fail = [&](const std::string& why) {
            reading.Fail(number, why);
            throw std::logic_error("ReadIniText: Fail returned");
        };
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Measured after the CR is dropped but before trimming, so surrounding blanks count toward
        // the limit.
        if (line.size() > reading.MaxLineLength)
            fail("строка длиннее " + std::to_string(reading.MaxLineLength) + " байт");
        line = TrimBlanks(line);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;

        TIniLine ini;
        ini.Number = number;
        if (line.front() == '[') {
            // A lone "[" fails here, so a line that gets past this holds at least two bytes and
            // the substr below stays in range.
            if (line.back() != ']')
                fail("нет \"]\" в конце строки раздела");
            ini.Section = true;
            ini.Name = TrimBlanks(line.substr(1, line.size() - 2));
            inSection = true;
            keyLines.clear();
            reading.OnLine(ini);
            continue;
        }

        const size_t eq = line.find('=');
        ini.Name = TrimBlanks(line.substr(0, eq == std::string_view::npos ? 0 : eq));
        if (eq == std::string_view::npos || ini.Name.empty())
            fail("строка - не раздел [ИМЯ] и не ключ = значение");
        // Value views into `text`, so it is valid only while the caller's text is.
        ini.Value = TrimBlanks(line.substr(eq + 1));
        if (!inSection)
            fail("ключ " + ini.Name + " до первого раздела [ИМЯ]");
        if (reading.KnownKey && !reading.KnownKey(ini.Name))
            fail("неизвестный ключ " + ini.Name);
        if (const auto earlier = keyLines.find(ini.Name); earlier != keyLines.end())
            fail("ключ " + ini.Name + " уже задан в строке " + std::to_string(earlier->second));
        if (ini.Value.empty())
            fail("ключу " + ini.Name + " нужно значение");
        keyLines.emplace(ini.Name, number);
        reading.OnLine(ini);
    }
}

} // namespace varnok
