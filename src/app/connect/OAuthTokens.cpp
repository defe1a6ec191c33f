// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/connect/OAuthTokens.h"

#include "oauth/OAuthProviders.h"
#include "oauth/OAuthText.h"
#include "oauth/TokenClient.h"
#include "platform/WaitClock.h"

#include <utility>

namespace varnok {

// Joins the parts with no escaping: user "u", host "h" and port 995 give "u@h:995".
std::string TokenAccountKey(const std::string& user, const std::string& host, int port) {
    return user + "@" + host + ":" + std::to_string(port);
}

// Delegates with the steady clock from TWaitClock::Steady(). The other constructor lets a caller
// supply its own clock.
TOAuthTokens::TOAuthTokens(const TOAuthProvider& provider, TTokenStore& store, std::string account,
                           TTokenClient& client)
    : TOAuthTokens(provider, store, std::move(account), client, TWaitClock::Steady()) {}

TOAuthTokens::TOAuthTokens(const TOAuthProvider& provider, TTokenStore& store, std::string account,
                           TTokenClient& client, TWaitClock& clock)
    : provider_(provider), store_(store), account_(std::move(account)), client_(client), clock_(clock) {}

std::string TOAuthTokens::AccessToken() {
    // The token in memory is reused while it is non-empty and either no expiry was given or the
    // deadline has not come. An empty access_ always forces a request.
    if (!access_.empty() && (!renewAt_ || clock_.Now() < *renewAt_))
        return access_;
    return Renew();
}

std::string TOAuthTokens::RenewRefused() {
    access_.clear();
    // Renew ignores renewAt_, so the mail server's refusal gets a fresh token even before the
    // deadline.
    return Renew();
}

bool TOAuthTokens::HasKeptToken() {
    // This is true also for a kept empty string, which Renew treats as no token.
    return store_.Load(account_).has_value();
}

void TOAuthTokens::Accept(const TTokenReply& reply) {
    // The reply is refused before Take, so nothing is saved and the token in memory is left as it
    // was.
    if (reply.RefreshToken.empty())
        throw EOAuthError("Сервер входа " + provider_.TokenUrl +
                          " не выдал токен обновления: без него вход придется повторять каждый час "
                          "(проверьте scope провайдера " +
                          provider_.Name + ")");
    Take(reply);
}

std::string TOAuthTokens::Renew() {
    // The token is cleared first, so a failed refresh leaves nothing stale for the next
    // AccessToken call to return.
    access_.clear();
    const std::optional<std::string> kept = store_.Load(account_);
    // An empty kept token counts as none; the error carries noTokenKept = true.
    if (!kept || kept->empty())
        throw EOAuthSignInNeeded(
            "Требуется вход: для " + account_ + " нет сохраненного токена " + provider_.Name, true);
    TTokenReply reply;
    try {
        // The count grows before the request, so failed requests count too.
        ++renewals_;
        reply = client_.Refresh(provider_, *kept);
    } catch (const EOAuthGrantError& e) {
        // Other grant errors pass up unchanged, and the kept token stays in the store.
        if (!e.NeedsNewSignIn())
            throw;
        // A dead token is no use kept: the next run says at once what to do.
        store_.Remove(account_);
        // The text is the provider's reason, or its error code when the reason is empty, passed
        // through PrintableServerText. It carries noTokenKept = false.
        throw EOAuthSignInNeeded("Требуется повторный вход: " +
                                     PrintableServerText(e.Reason().empty() ? e.Code() : e.Reason()),
                                 false);
    }
    Take(reply);
    return access_;
}

void TOAuthTokens::Take(const TTokenReply& reply) {
    // Providers that rotate spend the old token with this reply: the new one
    // is kept before anything else can fail.
    if (!reply.RefreshToken.empty()) {
        // The length check throws before Save, so the store keeps its old token and access_ and
        // renewAt_ are left untouched.
        if (reply.RefreshToken.size() > MaxRefreshTokenLength)
            throw EOAuthTransportError("Сервер входа " + provider_.TokenUrl +
                                       " выдал токен обновления длиннее " +
                                       std::to_string(MaxRefreshTokenLength) + " байт");
        store_.Save(account_, reply.RefreshToken);
    }
    access_ = reply.AccessToken;
    // The deadline is reset, so a reply without an expiry does not inherit the previous deadline.
    renewAt_.reset();
    if (reply.ExpiresIn)
        renewAt_ = clock_.Now() + std::chrono::seconds(*reply.ExpiresIn - AccessTokenMarginSeconds);
}

} // namespace varnok
