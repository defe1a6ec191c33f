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

    // How the server lets users log in, from the next Start on. The default
    // is the one every test had before: PLAIN and LOGIN (APOP when the
    // constructor asked for it) from a passwd-file, in the clear as well.
    struct TLoginConfig {
        // auth_mechanisms as Dovecot spells them ("scram-sha-256 cram-md5");
        // empty: the default above.
        std::string Mechanisms{};
        // disable_plaintext_auth: PLAIN, LOGIN and USER/PASS only on a
        // connection Dovecot counts as secured (TLS, or a client whose
        // address is the server's own).
        bool DisablePlaintextAuth = false;
        // Not empty: XOAUTH2 and OAUTHBEARER check their token with this
        // RFC 7662 introspection endpoint (an oauth2 passdb, token POSTed as
        // a form), and the passwd-file no longer answers for them.
        std::string IntrospectionUrl{};
        // auth_verbose: the log says why a login failed.
        bool AuthVerbose = false;
        // The loopback address to listen on. Clients connect from 127.0.0.1,
        // so with another address Dovecot does not take them for local (and
        // secured) ones: disable_plaintext_auth then applies as it would to
        // another machine.
        std::string Address = "127.0.0.1";
        // Keep what each client sends before it is logged in (pop3-login's
        // raw log), for LoginTraffic().
        bool RecordLoginTraffic = false;
    };
    void UseLoginConfig(TLoginConfig config);

    // Where clients connect: the configured address and Port().
    const std::string& Address() const { return login_.Address; }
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
    // With RecordLoginTraffic: the lines each client sent before its login
    // (without line ends), one list per connection, oldest connection first;
    // after STLS they are TLS records as they came. A line is there once
    // Dovecot has read it, before it answers. Connections that sent nothing
    // (the check that the server greets) are left out.
    std::vector<std::vector<std::string>> LoginTraffic() const;

  private:
    std::string MailDir() const;
    void WriteConfig() const;
    std::string LoginConfigText() const;
    std::string RawLogDir() const;
    bool TryStart(std::string& why);

    bool apop_;
    TLoginConfig login_;
    std::string dir_;
    std::string certFile_;
    std::string keyFile_;
    int port_ = 0;
    int tlsPort_ = 0;
    pid_t pid_ = -1;
    int sequence_ = 0;
};

} // namespace varnok
