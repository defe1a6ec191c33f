#include "cli/TerminalWindows.h"

#include "app/SharedValues.h"
#include "platform/Cp1251.h"

namespace varnok {

void WriteTerminalMessage(std::ostream& err, const std::string& cp1251) {
    // One message per line: CR LF inside a text becomes a line break of its
    // own, line ends at its end are dropped.
    // Texts may quote the server or a message: no control character of
    // theirs reaches the terminal (0x98 has no character and would become a
    // C1 control).
    std::string safe(cp1251);
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\r' && c != '\n') || byte == 0x7F || byte == 0x98)
            c = ' ';
    }
    std::string text = Cp1251ToUtf8(safe);
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        lines += text[i];
    }
    while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r'))
        lines.pop_back();
    err << "varnok-cli: " << lines << '\n';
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

void TTerminalWindows::ShowError(const std::string& text) {
    errorShown_ = true;
    Write(text);
}

void TTerminalWindows::SetHeading(const std::string& caption) {
    counted_ = true;
    if (verbose_)
        Write(caption);
}

void TTerminalWindows::SetStatusText(const std::string& text) {
    if (verbose_)
        Write(text);
}

void TTerminalWindows::OpenMailbox() {
    opened_ = true;
    rows_.Flush();
}

bool TTerminalWindows::ListingSucceeded() const {
    if (errorShown_ || !counted_)
        return false;
    if (MessageCount <= 0)
        return true; // "Нет почты"
    return opened_ && rows_.CompleteRows() == MessageCount;
}

} // namespace varnok
