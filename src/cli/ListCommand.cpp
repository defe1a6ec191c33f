#include "cli/ListCommand.h"

#include "app/ConnectionCommands.h"
#include "app/MailboxWindow.h"
#include "app/NetworkWait.h"
#include "app/SharedValues.h"
#include "app/UserDialogs.h"
#include "cli/ListOutput.h"
#include "platform/Cp1251.h"

#include <exception>

namespace varnok {

namespace {

// One message per line: CR LF inside a text becomes a line break of its own,
// line ends at its end are dropped.
void WriteMessage(std::ostream& err, const std::string& cp1251) {
    std::string text = Cp1251ToUtf8(cp1251);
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

// The dialog's fields, boxes and mailbox window for one run.
class TTerminalWindows : public TConnectionFields, public TUserDialogs, public TMailboxWindow {
  public:
    TTerminalWindows(const TCliOptions& options, const std::string& password, std::ostream& out,
                     std::ostream& err)
        : host_(Utf8ToCp1251(options.Host)), port_(Utf8ToCp1251(options.Port)),
          user_(Utf8ToCp1251(options.User)), password_(Utf8ToCp1251(password)), verbose_(options.Verbose),
          err_(err), rows_(out) {}

    std::string HostText() const override { return host_; }
    std::string PortText() const override { return port_; }
    std::string UserText() const override { return user_; }
    std::string PasswordText() const override { return password_; }

    void ShowMessage(const std::string& text) override { WriteMessage(err_, text); }
    // The listing asks nothing; a question would only come from a command
    // this front end does not run.
    bool Confirm(const std::string& text) override {
        WriteMessage(err_, text);
        return false;
    }
    void ShowError(const std::string& text) override {
        errorShown_ = true;
        WriteMessage(err_, text);
    }
    std::string InputBox(const std::string&, const std::string&, const std::string& defaultText) override {
        return defaultText;
    }

    // Status lines reach the memo only with --verbose (see RunList); any
    // other memo line is news for the user.
    void AddMemoLine(const std::string& line) override { WriteMessage(err_, line); }
    void SetHeading(const std::string& caption) override {
        counted_ = true;
        if (verbose_)
            WriteMessage(err_, caption);
    }
    void SetStatusText(const std::string& text) override {
        if (verbose_)
            WriteMessage(err_, text);
    }
    TMessageRowSink& MessageRows() override { return rows_; }
    void OpenMailbox() override {
        opened_ = true;
        rows_.Flush();
    }

    // Whether the connect command got as far as it should.
    bool Succeeded() const {
        if (errorShown_ || !counted_)
            return false;
        if (MessageCount <= 0)
            return true; // "Нет почты"
        return opened_ && rows_.CompleteRows() == MessageCount;
    }

    void FlushRows() { rows_.Flush(); }

  private:
    std::string host_, port_, user_, password_;
    bool verbose_;
    std::ostream& err_;
    TListOutput rows_;
    bool counted_ = false;
    bool opened_ = false;
    bool errorShown_ = false;
};

} // namespace

int RunList(const TCliOptions& options, const std::string& password, std::ostream& out, std::ostream& err) {
    TTerminalWindows windows(options, password, out, err);
    TNetworkWait networkWait;
    TConnectionCommands commands(windows, windows, networkWait);
    commands.SetMailboxWindow(&windows);
    commands.IdPOP31().OnStatus = [&](TIdStatus status, const std::string&) {
        if (options.Verbose)
            commands.IdPOP31Status(status);
    };
    MessageCount = 0;

    commands.Button1Click();
    // Rows listed before an error stay, as in the window.
    windows.FlushRows();
    out.flush();
    const bool succeeded = windows.Succeeded();

    // The session ends with the run (the window's dialog would ask first). A
    // failed QUIT is reported but takes nothing from a complete listing.
    try {
        if (commands.IdPOP31().IsConnected())
            commands.btnDisconnectClick();
    } catch (const std::exception& e) {
        windows.ShowError(e.what());
    }
    return succeeded ? ExitListed : ExitIncomplete;
}

} // namespace varnok
