// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "support/OAuthServer.h"

namespace varnok {

// Builds a provider whose endpoints all point at this server through Url(); the confidential flag
// chooses the client id and whether the secret is set, so a public client gets an empty secret.
TOAuthProvider TOAuthServer::Provider(bool confidential) const {
    TOAuthProvider provider;
    provider.Name = "test";
    provider.AuthUrl = Url("/authorize");
    provider.TokenUrl = Url("/token");
    provider.DeviceUrl = Url("/device");
    provider.Scope = "mail offline_access";
    provider.ClientId = confidential ? ConfidentialClient : PublicClient;
    provider.ClientSecret = confidential ? ClientSecret : "";
    provider.Hosts = {"pop.test.example"};
    provider.Where = "test";
    return provider;
}

std::string TOAuthServer::BrowserStandIn() {
    // Static, so it needs no running server: the Python command and the script path are joined
    // with a space into one command line.
    return Python() + " " + SupportDir() + "/browser_standin.py";
}

} // namespace varnok
