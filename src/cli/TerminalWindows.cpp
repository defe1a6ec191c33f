// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/TerminalWindows.h"

#include "cli/TerminalText.h"
#include "platform/Cp1251.h"

#include <string_view>
#include <vector>

namespace varnok {

void WriteTerminalMessage(std::ostream& err, const std::string& cp1251) {
    // One message per line: a line feed (with a CR before it) inside a text
    // starts a line of its own, line ends at its end are dropped. Texts may
    // quote the server or a message, so each line is blanked of controls, a
    // lone CR among them.
    std::vector<std::string_view> lines;
    std::string_view rest(cp1251);
    for (size_t lf; (lf = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(lf + 1))
        lines.push_back(rest.substr(0, lf > 0 && rest[lf - 1] == '\r' ? lf - 1 : lf));
    lines.push_back(rest);
    while (!lines.empty() && (lines.back().empty() || lines.back() == "\r"))
        lines.pop_back();
    err << "varnok-cli: ";
    for (size_t i = 0; i < lines.size(); ++i)
        err << (i > 0 ? "\n" : "") << TerminalText(lines[i]);
    err << '\n';
}

TTerminalWindows::TTerminalWindows(const TCliOptions& options, const std::string& password, std::ostream& out,
                                   std::ostream& err)
    : host_(Utf8ToCp1251(options.Host)), port_(Utf8ToCp1251(options.Port)), user_(Utf8ToCp1251(options.User)),
      password_(Utf8ToCp1251(password)), verbose_(options.Verbose), err_(err), rows_(out) {}

void TTerminalWindows::Write(const std::string& text) {
    if (BeforeMessage)
        BeforeMessage();
    WriteTerminalMessage(err_, text);
}

bool TTerminalWindows::Confirm(const std::string& text) {
    Write(text);
    return false;
}

void TTerminalWindows::SetHeading(const std::string& caption) {
    if (verbose_)
        Write(caption);
}

void TTerminalWindows::AddStatusLine(const std::string& line) {
    if (verbose_)
        Write(line);
}

void TTerminalWindows::SetStatusText(const std::string& text) {
    if (verbose_)
        Write(text);
}

void TTerminalWindows::OpenMailbox() {
    rows_.Flush();
}

} // namespace varnok
