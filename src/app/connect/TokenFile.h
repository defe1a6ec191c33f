// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Refresh tokens in a file the user names (varnok-cli --token-file), for a
// machine without a Secret Service. One file holds the tokens of any number
// of accounts, a line each:
//
//   user@host:port <TAB> refresh token
//
// so a scheduled fetch of several accounts needs one file. The file is made
// 0600 and replaced whole through a new file renamed over it, so a crash
// leaves the old tokens or the new, never half of them. It is read only
// when no other user may read or write it and its folders pass
// ReadPrivateFile's checks; otherwise every use raises EOAuthError naming
// the path and the reason.

#include "app/connect/OAuthTokens.h"

#include <cstddef>
#include <map>
#include <string>

namespace varnok {

inline constexpr size_t MaxTokenFileSize = 1024 * 1024;

class TTokenFile : public TTokenStore {
  public:
    explicit TTokenFile(std::string path) : path_(std::move(path)) {}

    std::optional<std::string> Load(const std::string& account) override;
    void Save(const std::string& account, const std::string& token) override;
    void Remove(const std::string& account) override;

    const std::string& Path() const { return path_; }

  private:
    std::map<std::string, std::string> Read() const;
    void Write(const std::map<std::string, std::string>& tokens) const;

    std::string path_;
};

} // namespace varnok
