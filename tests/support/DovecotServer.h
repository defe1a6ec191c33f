#pragma once
// A private Dovecot POP3 server on 127.0.0.1 for the integration tests: its
// own configuration, Maildir and user in a fresh folder under /tmp, nothing
// of the system's Dovecot touched. Start() raises std::runtime_error with the
// reason (Dovecot missing, failed start) so a test fails, never skips.

#include <string>
#include <sys/types.h>
#include <vector>

namespace varnok {

class TDovecotServer {
  public:
    // apop: also offer APOP (the greeting then carries a <timestamp>).
    explicit TDovecotServer(bool apop = false);
    // Stops the server and removes its folder.
    ~TDovecotServer();
    TDovecotServer(const TDovecotServer&) = delete;
    TDovecotServer& operator=(const TDovecotServer&) = delete;

    // Starts Dovecot and waits until its port greets with "+OK".
    void Start();
    void Stop();
    bool Running() const { return pid_ > 0; }

    int Port() const { return port_; }
    std::string User() const { return "testuser"; }
    std::string Password() const { return "testpass"; }

    // Drops a message (raw, lines ending in CR LF) into the mailbox; call it
    // when no session is open. Dovecot takes the sizes from the file name.
    void AddMessage(const std::string& rawMessage);
    // Removes every message file; call it when no session is open.
    void ClearMailbox();
    // Names of the message files now in the Maildir (new/ and cur/).
    std::vector<std::string> MessageFiles() const;
    int Count() const { return static_cast<int>(MessageFiles().size()); }
    // The server's log, for failure messages.
    std::string Log() const;

  private:
    std::string MailDir() const;
    void WriteConfig() const;
    bool TryStart(std::string& why);

    bool apop_;
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    int sequence_ = 0;
};

} // namespace varnok
