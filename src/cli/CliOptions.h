// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The command line of varnok-cli. Texts are as given (UTF-8).

#include "app/connect/ConnectionSecurity.h"
#include "app/connect/LoginSettings.h"
#include "platform/TcpLineConnection.h"
#include "pop3/Pop3Client.h"

#include <functional>
#include <string>
#include <vector>

namespace varnok {

struct TAccount;

struct TCliOptions {
    // The command word ("list", "fetch" or "login"); empty when only --help
    // was asked for.
    std::string Command;
    std::string Host;
    // Kept as text: the connect command reads it as the window's port box.
    std::string Port = "110";
    std::string User;
    bool Verbose = false;
    // How long the server may keep silent (a read) or refuse data (a write)
    // before the run gives up on it; 0: without limit.
    int TimeoutSeconds = DefaultTimeoutSeconds;
    static constexpr int DefaultTimeoutSeconds = TIdTCPClient::DefaultReadTimeout / 1000;
    // The longest that still fits the connection's milliseconds.
    static constexpr int MaxTimeoutSeconds = 2147483;
    // --reply-time: the least time a whole TOP or RETR reply has (more for a
    // large message LIST gave a size for), and the time of one without a
    // size; 0: the client's own figures.
    int ReplyTimeSeconds = 0;
    // --tls, --cafile (the path as given) and --fingerprint (in
    // NormalizeFingerprint's form).
    TTlsOption Tls = TTlsOption::Auto;
    std::string CaFile;
    std::string Fingerprint;
    // fetch: the mail folder, the messages to store and to delete (as
    // written: "all" or numbers and ranges), and whether to save headers.
    std::string MailDir;
    std::string FetchList = "all";
    std::string DeleteList;
    bool SaveHeaders = false;
    // fetch: message.eml, each message as received (--original).
    bool SaveOriginal = false;
    // fetch: Body.txt, Text<n>.txt and the names of folders and attachments
    // in UTF-8, every character kept (--utf8).
    bool SaveUtf8 = false;
    // fetch: the largest message the run takes, whatever size the server
    // says (--max-message-size, bytes or with K, M or G).
    int64_t MaxMessageSize = TIdPOP3::DefaultMaxMessageSize;
    // fetch: what a message of unknown size may take: 64 MB, or what
    // --max-message-size says.
    int64_t UnsizedMessageSize = TIdPOP3::DefaultUnsizedMessageSize;
    // fetch: messages first stored more than this many days before the run
    // are deleted (--keep-days); -1: none by age.
    int KeepDays = -1;
    static constexpr int MaxKeepDays = 36500;
    // The folder of the records of what was fetched (its Seen folder holds
    // one per server and user): --data-dir, else what main() finds as the
    // window does; empty: nothing remembered, every message new.
    std::string DataDir;
    // --password-command: run through /bin/sh, its first output line is the
    // password; empty: VARNOK_PASSWORD or the terminal.
    std::string PasswordCommand;
    // --auth: a password, or an OAuth2 access token (in the password's
    // place) for XOAUTH2 or OAUTHBEARER.
    TIdAuthKind Auth = TIdAuthKind::Password;
    // --auth oauth2: the token comes from the kept sign-in (varnok-cli
    // login) and Auth becomes the provider's mechanism.
    bool OAuth2 = false;
    // --provider: the section of the OAuth2 providers file; empty: the one
    // that serves Host.
    std::string Provider;
    // --token-file: the refresh tokens in this file (TTokenFile) instead of
    // the Secret Service.
    std::string TokenFile;
    // login --device: the device grant instead of the browser.
    bool Device = false;
    // Set by the run for --auth oauth2, not by the command line: the
    // connection's renewal of a refused token (TLoginSettings::RenewToken).
    std::function<std::string()> RenewToken;
    // --account: the section of the accounts file the settings start from;
    // empty without one.
    std::string Account;
    bool Help = false;
    bool Version = false;
};

// Reads the arguments after the program name. Raises std::invalid_argument
// with a message for the user on an unknown command or option, a missing
// value, a --timeout that is no number of seconds, a --tls or --fingerprint
// that is none of theirs, an empty --password-command, --account given twice
// or empty, or (unless --help is given) a missing host or user, or for fetch
// a missing --mail-dir; options of fetch given to list are refused too.
// --help and --version need nothing else.
// With --account NAME the settings start from what `loadAccount` gives for
// NAME (its errors pass through), and the options on the command line
// override them wherever they stand; an account's fetch settings are no
// error for list, which leaves them unused.
TCliOptions ParseCliOptions(const std::vector<std::string>& args,
                            const std::function<TAccount(const std::string& name)>& loadAccount);
// The same with the user's accounts file (LoadAccount).
TCliOptions ParseCliOptions(const std::vector<std::string>& args);

// Sets the option `name` ("--port"; one that takes a value) of `options`
// from `value`, checked as on the command line: std::invalid_argument with
// the command line's message when the value does not fit, or when there is
// no such option.
void SetCliOption(TCliOptions& options, const std::string& name, const std::string& value);

// The folder the window keeps its settings in (Ini_Dir), as varnok-cli's
// default --data-dir: VARNOK_DATA_DIR when set, else found from the
// program's own folder by the window's rule (UTF-8; empty when there is none).
std::string DefaultDataDir();

// The --help text.
std::string CliHelpText();

// How the options want the connection protected: no file of trusted
// certificates and no question; a refused certificate is explained with a
// hint at --fingerprint.
TTlsSettings CliTlsSettings(const TCliOptions& options);

// How the options want the login: --auth, and the password readable on the
// wire only where the user asked for no TLS at all; no question, no file.
TLoginSettings CliLoginSettings(const TCliOptions& options);

// The time limits of the options on the connection.
void ApplyTimeLimits(const TCliOptions& options, TIdPOP3& connection);

} // namespace varnok
