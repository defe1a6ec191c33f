// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The help file Varnok.hlp: a UTF-8 HTML document whose topics are anchors
// (<a name="..." id="...">). The topic of context number n is the anchor
// "context-n"; the introduction is the anchor "Vvedenie".

#include <string>

namespace varnok {

inline constexpr const char* IntroductionTopic = "Vvedenie";
// The file's name beside the program.
inline constexpr const char* HelpFileName = "Varnok.hlp";

// The anchor of a help context number.
[[nodiscard]] std::string ContextTopic(int context);

// The file a help file name (Windows-1251) stands for, as the file system
// spells it: a relative name is taken against the current folder; when no
// file has exactly that name, one whose name differs only in the case of
// ASCII letters is taken, as the name ".\VARNOK.HLP" found Varnok.hlp where
// file names ignore case.
[[nodiscard]] std::string ResolveHelpFile(const std::string& helpFile);

// The help document, or what keeps it from being shown (UTF-8, naming the
// file and the reason).
struct THelpDocument {
    std::string Html;
    std::string Problem;
};
[[nodiscard]] THelpDocument ReadHelpFile(const std::string& path);

// Whether the document has an anchor of that name.
[[nodiscard]] bool HasTopic(const std::string& html, const std::string& topic);

} // namespace varnok
