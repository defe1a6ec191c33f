// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// varnok-cli's accounts: $XDG_CONFIG_HOME/varnok/accounts, INI sections of
// the settings `--account NAME` takes.
//
//   # comment (also ";"), whole lines only: "#" in a value is part of it
//   [work]
//   host = pop.example.org
//   password-command = pass show mail/work
//
// Keys: host, port, user, tls, auth, password-command, mail-dir, keep-days,
// provider, token-file
// (each read as its command-line option reads it), headers, original and
// utf8 (yes/no, true/false, 1/0). A value is the rest of the line after "=",
// blanks around it dropped, never empty.
//
// The file's password-command runs as the user, so the file is read only
// when no other user can have written it (ReadAccountsFile).

#include "cli/CliOptions.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

inline constexpr size_t MaxAccountsFileSize = 1024 * 1024;
inline constexpr size_t MaxAccountsLineLength = 4096;

struct TAccount {
    std::string Name;
    // The line of its [name].
    int Line = 0;
    // TCliOptions' defaults with the section's keys applied.
    TCliOptions Options;
    // The keys the section gives, in the file's order.
    std::vector<std::string> Keys;

    bool Gives(std::string_view key) const;
};

// The sections of `text`, in the file's order. Raises std::invalid_argument
// "<fileName>, строка N: ..." on a line longer than MaxAccountsLineLength, a
// line that is neither "[name]" nor "key = value", an empty or repeated
// section name, a key before the first section, an unknown or repeated key,
// an empty value, or a value its option refuses (with the option's message).
std::vector<TAccount> ParseAccounts(std::string_view text, const std::string& fileName);

// $XDG_CONFIG_HOME/varnok/accounts; $HOME/.config stands for
// XDG_CONFIG_HOME when that is unset, empty or not an absolute path, and the
// user's home folder of the password database when HOME is unset or empty.
std::string AccountsFilePath();

// The text of the accounts file at `path` when it is safe to run its
// commands: a regular file of at most MaxAccountsFileSize bytes, owned by
// the user (the effective user id) and writable by no one else, in a folder
// owned by the user or root and writable by no one else, whose parent
// folders up to "/" are each owned by the user or root and writable by no one
// else unless sticky (as /tmp is: there others cannot rename or remove what
// is not theirs). Symbolic links are followed and the folders checked are
// those of the file they lead to. Raises std::invalid_argument naming the
// path and the reason otherwise, or when the file is missing or unreadable.
std::string ReadAccountsFile(const std::string& path);

// The section `name` of the accounts file (AccountsFilePath,
// ReadAccountsFile, ParseAccounts); std::invalid_argument naming the file
// when it has none of that name.
TAccount LoadAccount(const std::string& name);

} // namespace varnok
