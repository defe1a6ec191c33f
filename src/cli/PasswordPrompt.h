// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Where varnok-cli gets the password: never from the command line, which
// other users of the machine can read.

#include "cli/CliOptions.h"

#include <optional>
#include <string>

namespace varnok {

// The value of VARNOK_PASSWORD when it is set (an empty value counts); else,
// when standard input is a terminal, a line typed there after `prompt` (on
// standard error) without echo; else nothing.
std::optional<std::string> ReadPassword(const std::string& prompt);

// The password, or with --auth xoauth2 or oauthbearer the access token, that
// the options log in with: the first line --password-command prints when it
// is given (RunPasswordCommand; its failures raise std::runtime_error), else
// ReadPassword with PasswordPromptText.
std::optional<std::string> CliPassword(const TCliOptions& options);

// "Пароль user@host: ", or "Токен доступа user@host: " for a token.
std::string PasswordPromptText(const TCliOptions& options);

} // namespace varnok
