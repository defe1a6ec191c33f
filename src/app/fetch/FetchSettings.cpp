// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/fetch/FetchSettings.h"

#include "app/common/SettingLines.h"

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
    // None kept yet, or not readable: the window starts as the program is
    // installed.
    TFetchSettings settings;
    for (const auto& [name, value] : ReadSettingLines(SettingsPath(iniDir)))
        if (SameText(name, "utf8"))
            settings.TextsInUtf8 = SameText(value, "yes");
    return settings;
}

void SaveFetchSettings(const std::string& iniDir, const TFetchSettings& settings) {
    TStringList lines;
    lines.Add(std::string("utf8 = ") + (settings.TextsInUtf8 ? "yes" : "no"));
    ReplaceWholeFile(SettingsPath(iniDir), lines.Text());
}

} // namespace varnok
