// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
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

    // TLS from the next Start on, with this certificate and key (PEM files):
    // STLS offered on Port() and implicit TLS (POP3S) on TlsPort(). Without
    // it (or after empty names) the server speaks in the clear only and does
    // not offer STLS.
    void UseCertificate(const std::string& certFile, const std::string& keyFile);

    int Port() const { return port_; }
    // The POP3S port; 0 without a certificate.
    int TlsPort() const { return tlsPort_; }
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
    std::string certFile_;
    std::string keyFile_;
    int port_ = 0;
    int tlsPort_ = 0;
    pid_t pid_ = -1;
    int sequence_ = 0;
};

} // namespace varnok
