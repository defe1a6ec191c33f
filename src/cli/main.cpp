// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// varnok-cli: the mailbox listing and the fetch without windows, for scripts
// and servers.

#include "cli/CliOptions.h"
#include "cli/FetchRun.h"
#include "cli/ListCommand.h"
#include "cli/PasswordPrompt.h"
#include "reception/PartDecoderRegistry.h"

#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    using namespace varnok;
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    TCliOptions options;
    try {
        options = ParseCliOptions(args);
    } catch (const std::invalid_argument& e) {
        std::cerr << "varnok-cli: " << e.what() << '\n';
        return ExitUsage;
    }
    if (options.Help) {
        std::cout << CliHelpText();
        return ExitListed;
    }
    if (options.Version) {
        std::cout << "varnok-cli " VARNOK_VERSION "\n";
        return ExitListed;
    }
    std::optional<std::string> password;
    try {
        password = CliPassword(options);
    } catch (const std::runtime_error& e) {
        std::cerr << "varnok-cli: " << e.what() << '\n';
        return ExitUsage;
    }
    if (!password) {
        std::cerr << "varnok-cli: "
                  << (options.Auth == TIdAuthKind::Password ? "нет пароля" : "нет токена доступа")
                  << ": задайте VARNOK_PASSWORD или --password-command или запустите программу в терминале\n";
        return ExitUsage;
    }
    if (options.DataDir.empty())
        options.DataDir = DefaultDataDir();
    RegisterMessageDecoders();
    if (options.Command == "fetch")
        return RunFetch(options, *password, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
    return RunList(options, *password, std::cout, std::cerr);
}
