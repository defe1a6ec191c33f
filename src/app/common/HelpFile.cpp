// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/common/HelpFile.h"

#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "platform/FileUtils.h"
#include "platform/StrUtils.h"

#include <filesystem>
#include <system_error>

namespace varnok {

namespace fs = std::filesystem;

// Context 12 gives the anchor "context-12".
std::string ContextTopic(int context) {
    return "context-" + std::to_string(context);
}

// File system errors go into ec and are never thrown. A failing current_path leaves the name
// relative, and the normalised path is then returned unchanged.
std::string ResolveHelpFile(const std::string& helpFile) {
    fs::path path(Cp1251ToUtf8(helpFile));
    std::error_code ec;
    if (path.is_relative())
        path = fs::current_path(ec) / path;
    path = path.lexically_normal();
    // A path without a file name part, such as one ending in "/", is returned as it is.
    if (fs::exists(path, ec) || !path.has_filename())
        return path.string();
    const std::string wanted = path.filename().string();
    // Only the file's own folder is scanned, and the first name that matches without regard to
    // case is taken. A folder that cannot be read ends the loop at once.
    for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (SameText(name, wanted))
            return entry.path().string();
    }
    return path.string();
}

THelpDocument ReadHelpFile(const std::string& path) {
    THelpDocument document;
    try {
        document.Html = ReadWholeFile(path);
    } catch (const Exception& e) {
        document.Problem = "Не могу открыть файл справки. " + e.Message();
        return document;
    }
    // An old help file of another format may carry the same name.
    if (LowerCase(document.Html).find("<html") == std::string::npos) {
        document.Problem = "Файл \"" + path + "\" не является файлом справки Varnok.";
        document.Html.clear();
    }
    return document;
}

// A plain text search: the anchor must be written exactly as name="topic" or id="topic", with
// double quotes.
bool HasTopic(const std::string& html, const std::string& topic) {
    return html.find("name=\"" + topic + "\"") != std::string::npos ||
           html.find("id=\"" + topic + "\"") != std::string::npos;
}

} // namespace varnok
