// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// varnok-cli: the mailbox listing and the fetch without windows, for scripts
// and servers.

#include "cli/CliOptions.h"
#include "cli/FetchRun.h"
#include "cli/ListCommand.h"
#include "cli/OAuthLogin.h"
#include "cli/PasswordPrompt.h"
#include "cli/TerminalText.h"
#include "oauth/OAuthErrors.h"
#include "reception/PartDecoderRegistry.h"

#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    using namespace varnok;
    std::ios::sync_with_stdio(false);
    // The program name is dropped; ParseCliOptions sees only the arguments.
    const std::vector<std::string> args(argv + 1, argv + argc);
    TCliOptions options;
    try {
        // Any invalid_argument from parsing is a usage error.
        options = ParseCliOptions(args);
    } catch (const std::invalid_argument& e) {
        std::cerr << "varnok-cli: " << e.what() << '\n';
        return ExitUsage;
    }
    // Help and version print to standard output and exit as a successful listing would.
    if (options.Help) {
        std::cout << CliHelpText();
        return ExitListed;
    }
    if (options.Version) {
        std::cout << "varnok-cli " VARNOK_VERSION "\n";
        return ExitListed;
    }
    // login returns its own status and needs no password.
    if (options.Command == "login")
        return RunLogin(options, std::cerr);
    std::optional<std::string> password;
    // Only `login` signs in: a run without a live sign-in stops with its own
    // status, so a scheduled fetch never waits on a browser.
    std::unique_ptr<TCliOAuth> oauth;
    try {
        // With OAuth2 the "password" is the access token, and options.Auth and options.RenewToken
        // are set by Prepare.
        if (options.OAuth2) {
            oauth = std::make_unique<TCliOAuth>(options);
            password = oauth->Prepare(options);
        } else {
            password = CliPassword(options);
        }
    } catch (const EOAuthSignInNeeded& e) {
        std::cerr << "varnok-cli: " << TerminalTextFromUtf8(e.Message())
                  << "\nvarnok-cli: " << TerminalTextFromUtf8(LoginHint(options)) << '\n';
        return ExitSignInNeeded;
    } catch (const EOAuthConfigError& e) {
        std::cerr << "varnok-cli: " << TerminalTextFromUtf8(e.Message()) << '\n';
        return ExitUsage;
    } catch (const EOAuthError& e) {
        std::cerr << "varnok-cli: " << TerminalTextFromUtf8(e.Message()) << '\n';
        return ExitIncomplete;
    } catch (const std::runtime_error& e) {
        std::cerr << "varnok-cli: " << e.what() << '\n';
        return ExitUsage;
    }
    // Empty when VARNOK_PASSWORD is unset and standard input is no terminal, or input ended before
    // anything was typed.
    if (!password) {
        std::cerr << "varnok-cli: "
                  << (options.Auth == TIdAuthKind::Password ? "нет пароля" : "нет токена доступа")
                  << ": задайте VARNOK_PASSWORD или --password-command или запустите программу в терминале\n";
        return ExitUsage;
    }
    if (options.DataDir.empty())
        options.DataDir = DefaultDataDir();
    // Decoders are registered only once a password exists, just before the list or fetch that
    // needs them.
    RegisterMessageDecoders();
    // Any command other than "fetch" runs the listing. Fetch is also told whether standard error
    // is a terminal.
    const int status = options.Command == "fetch"
                           ? RunFetch(options, *password, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1)
                           : RunList(options, *password, std::cout, std::cerr);
    // A renewal that found the sign-in dead overrides whatever status the run returned.
    if (oauth && oauth->SignInNeeded()) {
        std::cerr << "varnok-cli: " << TerminalTextFromUtf8(LoginHint(options)) << '\n';
        return ExitSignInNeeded;
    }
    return status;
}
