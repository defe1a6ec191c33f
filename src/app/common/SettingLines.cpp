// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/common/SettingLines.h"

#include "platform/Exceptions.h"
#include "platform/FileUtils.h"
#include "platform/StrUtils.h"
#include "platform/StringList.h"

namespace varnok {

// A read failure of the platform's exception kind gives an empty list.
std::vector<TSettingLine> ReadSettingLines(const std::string& path) {
    TStringList lines;
    try {
        lines.SetText(ReadWholeFile(path));
    } catch (const Exception&) {
        return {};
    }
    std::vector<TSettingLine> settings;
    for (const std::string& line : lines.Lines()) {
        // Splits at the first "=", so "a = b=c" gives the name "a" and the value "b=c". Duplicate
        // names are all kept, in file order.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        settings.emplace_back(Trim(std::string_view(line).substr(0, equals)),
                              Trim(std::string_view(line).substr(equals + 1)));
    }
    return settings;
}

} // namespace varnok
