// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The OAuth2 providers: share/varnok/oauth2.conf as installed, and the
// user's $XDG_CONFIG_HOME/varnok/oauth2.conf read over it.
//
//   # comment (also ";"), whole lines only
//   [google]
//   auth-url = https://accounts.google.com/o/oauth2/v2/auth
//   token-url = https://oauth2.googleapis.com/token
//   device-url = https://oauth2.googleapis.com/device/code
//   scope = https://mail.google.com/
//   client-id = 1234-abc.apps.googleusercontent.com
//   hosts = pop.gmail.com
//   mechanism = xoauth2
//
// Keys: auth-url, token-url, scope, mechanism (xoauth2 or oauthbearer) are
// needed; device-url, client-id, client-secret and hosts (POP3 host names,
// separated by blanks or commas) may be left out. Addresses are https, or
// http to 127.0.0.1, ::1 or localhost. A value is the rest of the line after
// "=", blanks around it dropped, never empty.
//
// The user's file is read over the shipped one key by key: a section of a
// name the shipped file has takes the shipped keys it does not give itself
// (so a user adds just "client-id" to [google]); a section of a new name is
// a provider of its own and must give the needed keys. The user's file is
// read only when no other user can have written it: its addresses decide
// where the user's sign-in goes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

inline constexpr size_t MaxProvidersFileSize = 256 * 1024;
inline constexpr size_t MaxProvidersLineLength = 4096;

enum class TOAuthMechanism { XOAuth2, OAuthBearer };

struct TOAuthProvider {
    std::string Name;
    std::string AuthUrl;
    std::string TokenUrl;
    std::string DeviceUrl;    // "" when the provider has no device grant
    std::string Scope;        // blank-separated, sent as it is
    std::string ClientId;     // "" when not configured: see RequireClientId
    std::string ClientSecret; // "" for a public client
    std::vector<std::string> Hosts;
    TOAuthMechanism Mechanism = TOAuthMechanism::XOAuth2;
    // "<file>, строка N" of the section's header, for messages; the user's
    // file when that gives the section.
    std::string Where;

    bool HasDeviceGrant() const { return !DeviceUrl.empty(); }
    bool Serves(std::string_view host) const;
};

class TOAuthProviders {
  public:
    // One file's sections as they stand (no needed key checked yet: a
    // user's section may lean on the shipped one). Raises EOAuthConfigError
    // "<fileName>, строка N: ..." for a line longer than
    // MaxProvidersLineLength, a line that is neither "[name]" nor
    // "key = value", an empty or repeated section name, a key before the
    // first section, an unknown or repeated key, an empty value, an address
    // CheckEndpointUrl refuses, an unknown mechanism.
    static TOAuthProviders Parse(std::string_view text, const std::string& fileName);

    // The shipped file (must exist) with the user's file over it (may be
    // missing; refused when others may write it), each at most
    // MaxProvidersFileSize bytes, checked whole: every provider has its
    // needed keys (EOAuthConfigError naming the file, the section and the
    // key otherwise). userFile becomes UserFile().
    static TOAuthProviders Load(const std::string& shippedFile, const std::string& userFile);
    // Load with the installed file and the user's own.
    static TOAuthProviders LoadDefault();

    // `user`'s sections over these, as described above.
    void Overlay(const TOAuthProviders& user);
    // EOAuthConfigError when a provider lacks a needed key.
    void CheckComplete() const;

    // The provider of that name, or nullptr.
    const TOAuthProvider* Find(std::string_view name) const;
    // The provider serving a POP3 host (case-insensitive), or nullptr.
    const TOAuthProvider* ForHost(std::string_view host) const;
    // The provider of that name with its client id, or EOAuthConfigError:
    // "Для входа через google нужен client-id: впишите его в <user file>,
    // раздел [google], ключ client-id", or that there is no such provider
    // (naming those there are).
    const TOAuthProvider& RequireClientId(std::string_view name) const;

    const std::vector<TOAuthProvider>& All() const { return providers_; }
    // The user's file, named in messages about what the user should write.
    const std::string& UserFile() const { return userFile_; }

  private:
    std::vector<TOAuthProvider> providers_;
    // Keys each provider gives, parallel to providers_.
    std::vector<std::vector<std::string>> given_;
    std::string userFile_;
};

// Where the shipped file is: beside the executable in a build folder,
// <prefix>/share/varnok/oauth2.conf once installed.
std::string ShippedProvidersFile();
// $XDG_CONFIG_HOME/varnok/oauth2.conf ($HOME/.config when unset).
std::string UserProvidersFile();

} // namespace varnok
