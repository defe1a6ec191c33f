// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/fetch/FetchSettings.h"

#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "platform/FileUtils.h"
#include "platform/StrUtils.h"
#include "platform/StringList.h"

namespace varnok {

namespace {

std::string SettingsPath(const std::string& iniDir) {
    return Cp1251ToUtf8(iniDir) + "/" + FetchSettingsFileName;
}

} // namespace

TFetchSettings LoadFetchSettings(const std::string& iniDir) {
    TFetchSettings settings;
    TStringList lines;
    try {
        lines.SetText(ReadWholeFile(SettingsPath(iniDir)));
    } catch (const Exception&) {
        // None kept yet, or not readable: the window starts as the program
        // is installed.
        return settings;
    }
    for (const std::string& line : lines.Lines()) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = Trim(std::string_view(line).substr(0, equals));
        const std::string value = Trim(std::string_view(line).substr(equals + 1));
        if (SameText(name, "utf8"))
            settings.TextsInUtf8 = SameText(value, "yes");
    }
    return settings;
}

void SaveFetchSettings(const std::string& iniDir, const TFetchSettings& settings) {
    TStringList lines;
    lines.Add(std::string("utf8 = ") + (settings.TextsInUtf8 ? "yes" : "no"));
    ReplaceWholeFile(SettingsPath(iniDir), lines.Text());
}

} // namespace varnok
