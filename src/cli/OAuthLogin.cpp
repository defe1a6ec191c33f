// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/OAuthLogin.h"

#include "app/connect/OAuthSignIn.h"
#include "app/connect/TokenFile.h"
#include "cli/SecretTokenStore.h"
#include "cli/TerminalText.h"
#include "oauth/DeviceGrant.h"
#include "oauth/OAuthErrors.h"
#include "platform/StrUtils.h"

namespace varnok {
namespace {

// Every line for the user goes through TerminalTextFromUtf8, so an address or code from the
// provider cannot act on the terminal. The flush puts the address on screen before the sign-in
// blocks waiting for the user.
void Say(std::ostream& err, const std::string& text) {
    err << "varnok-cli: " << TerminalTextFromUtf8(text) << '\n';
    err.flush();
}

} // namespace

// --provider wins even when --host belongs to another provider. Both paths go through
// RequireClientId, so a provider without a client id fails here, before any sign-in starts.
const TOAuthProvider& CliProvider(const TOAuthProviders& providers, const TCliOptions& options) {
    if (!options.Provider.empty())
        return providers.RequireClientId(options.Provider);
    if (const TOAuthProvider* provider = providers.ForHost(options.Host))
        return providers.RequireClientId(provider->Name);
    // The names go into the error as a comma-separated list: providers A and B give "A, B", and no
    // providers give an empty list.
    std::string names;
    for (const TOAuthProvider& p : providers.All())
        names += (names.empty() ? "" : ", ") + p.Name;
    throw EOAuthConfigError("Ни один поставщик OAuth2 не обслуживает сервер " + options.Host +
                            ": задайте --provider ИМЯ (есть: " + names + ") или добавьте сервер в hosts в " +
                            providers.UserFile());
}

// --token-file takes precedence over the Secret Service. The caller gets only the TTokenStore
// interface, so TOAuthTokens works the same with either store.
std::unique_ptr<TTokenStore> CliTokenStore(const TCliOptions& options) {
    if (!options.TokenFile.empty())
        return std::make_unique<TTokenFile>(options.TokenFile);
    return std::make_unique<TSecretTokenStore>();
}

// The port goes through StrToIntDef with 0 as the default, so a port text that is no number still
// yields a key rather than an error.
std::string CliTokenAccount(const TCliOptions& options) {
    // The Host box's text and the port as the window keys its passwords,
    // so both programs name an account alike.
    return TokenAccountKey(options.User, options.Host, StrToIntDef(options.Port, 0));
}

// Rebuilds the login command with the same account, provider and store, so the new token lands
// where this run looks for it. --host h --port 993 --user u gives "varnok-cli login --host h
// --port 993 --user u".
std::string LoginHint(const TCliOptions& options) {
    std::string command = "varnok-cli login";
    if (!options.Account.empty())
        command += " --account " + options.Account;
    else
        command += " --host " + options.Host + " --port " + options.Port + " --user " + options.User;
    if (!options.Provider.empty())
        command += " --provider " + options.Provider;
    if (!options.TokenFile.empty())
        command += " --token-file " + options.TokenFile;
    return "войдите: " + command;
}

// Picks the provider and the store, signs in by device or browser, then has TOAuthTokens accept
// the reply under CliTokenAccount. Later list and fetch runs with the same options therefore find
// the token.
int RunLogin(const TCliOptions& options, std::ostream& err) {
    try {
        const TOAuthProviders providers = TOAuthProviders::LoadDefault();
        const TOAuthProvider& provider = CliProvider(providers, options);
        const std::unique_ptr<TTokenStore> store = CliTokenStore(options);
        TTokenClient client;
        TTokenReply reply;
        if (options.Device) {
            reply = SignInWithDevice(client, provider, [&](const TDeviceAuthorization& device) {
                // The complete URI is preferred and the plain one is the fallback; the code is
                // printed either way.
                const std::string& url = device.VerificationUriComplete.empty()
                                             ? device.VerificationUri
                                             : device.VerificationUriComplete;
                Say(err, "откройте " + url + " на любом устройстве и введите код " + device.UserCode);
            });
        } else {
            TBrowserSignIn how;
            // The address is printed in both cases, so the user can always open it by hand.
            how.ShowAddress = [&](const std::string& url, bool failed) {
                if (failed)
                    Say(err, "браузер не открылся; откройте адрес сами: " + url);
                else
                    Say(err, "вход через браузер; если он не откроется, откройте адрес: " + url);
            };
            reply = SignInWithBrowser(client, provider, how);
        }
        // The tokens are built only after a successful sign-in and share its client; Accept hands
        // them the reply.
        TOAuthTokens tokens(provider, *store, CliTokenAccount(options), client);
        tokens.Accept(reply);
        Say(err, "вход выполнен (" + provider.Name + "), токен сохранен" +
                     (options.TokenFile.empty() ? " в связке ключей" : " в " + options.TokenFile));
        return 0;
    } catch (const EOAuthConfigError& e) {
        Say(err, e.Message());
        return 2;
    } catch (const EOAuthError& e) {
        Say(err, e.Message());
        return 1;
    }
}

// Members initialise in declaration order: providers_ first, so provider_ can point into it, then
// store_. tokens_ is made in the body and refers to *provider_, *store_ and client_, all of which
// live as long as this object.
TCliOAuth::TCliOAuth(const TCliOptions& options)
    : providers_(TOAuthProviders::LoadDefault()), provider_(&CliProvider(providers_, options)),
      store_(CliTokenStore(options)) {
    tokens_ = std::make_unique<TOAuthTokens>(*provider_, *store_, CliTokenAccount(options), client_);
}

std::string TCliOAuth::Prepare(TCliOptions& options) {
    options.Auth =
        provider_->Mechanism == TOAuthMechanism::XOAuth2 ? TIdAuthKind::XOAuth2 : TIdAuthKind::OAuthBearer;
    // The lambda captures this, so this object must outlive every use of options.RenewToken. The
    // flag records the dead sign-in for main, and the rethrow still lets the connection see the
    // failure.
    options.RenewToken = [this] {
        try {
            return tokens_->RenewRefused();
        } catch (const EOAuthSignInNeeded&) {
            signInNeeded_ = true;
            throw;
        }
    };
    // May throw EOAuthSignInNeeded; main turns it into ExitSignInNeeded.
    return tokens_->AccessToken();
}

} // namespace varnok
