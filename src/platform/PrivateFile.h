// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Reading a file whose contents decide what the program does on the user's
// behalf (the accounts file runs commands, the OAuth2 providers file says
// where sign-ins go): it is read only when no other user can have written it.

#include <cstddef>
#include <optional>
#include <string>

namespace varnok {

// How the messages name the file, for example "файл учетных записей", and
// what follows "..., а " when others may write it, for example "его
// password-command выполняется от вашего имени".
struct TPrivateFileWords {
    std::string What;
    std::string Stake;
};

// The text of the file at `path` when it is safe to act on: a regular file
// of at most maxSize bytes, owned by the user (the effective user id) and
// writable by no one else, in a folder owned by the user or root and
// writable by no one else, whose parent folders up to "/" are each owned by
// the user or root and writable by no one else unless sticky (as /tmp is:
// there others cannot rename or remove what is not theirs). Symbolic links
// are followed and the folders checked are those of the file they lead to.
// nullopt when there is no such file. Raises std::invalid_argument naming
// the path and the reason otherwise (UTF-8).
std::optional<std::string> ReadPrivateFile(const std::string& path, size_t maxSize,
                                           const TPrivateFileWords& words);

// $XDG_CONFIG_HOME, or $HOME/.config when that is unset, empty or not an
// absolute path (the user's home folder of the password database when HOME
// is unset or empty), without a trailing "/" ("" for "/"). Raises
// std::invalid_argument when neither is known.
std::string UserConfigDir();

} // namespace varnok
