// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The tests' OAuth2 authorization server: tests/support/oauth_server.py, on
// python3-oauthlib, on 127.0.0.1 on a port the system picks, stopped with
// the object. Its commands (see the script) change what it does next; the
// browser stand-in (browser_standin.py) plays the user's browser.
//
//   TOAuthServer server;
//   TOAuthProvider provider = server.Provider();
//   TScopedEnvironment browser("BROWSER", TOAuthServer::BrowserStandIn());
//   server.Command("fail-next-refresh Token has been expired or revoked.");

#include "oauth/OAuthProviders.h"
#include "support/ScriptServer.h"

#include <string>

namespace varnok {

class TOAuthServer : public TScriptServer {
  public:
    // The public client; the confidential one and its secret.
    static constexpr const char* PublicClient = "varnok-test";
    static constexpr const char* ConfidentialClient = "varnok-confidential";
    static constexpr const char* ClientSecret = "not-a-secret";

    TOAuthServer() : TScriptServer("oauth_server.py") {}

    // A provider of this server's endpoints (/authorize, /token, /device),
    // for the public client, or the confidential one with its secret.
    TOAuthProvider Provider(bool confidential = false) const;
    // "http://127.0.0.1:<port>/introspect" (RFC 7662), for a mail server.
    std::string IntrospectionUrl() const { return Url("/introspect"); }

    // The command line for $BROWSER that runs the browser stand-in.
    static std::string BrowserStandIn();
};

} // namespace varnok
