// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// SASL logins (RFC 5034): which mechanism to use of those a server lists
// after "SASL" in its capabilities, and one mechanism's exchange. SCRAM,
// CRAM-MD5, PLAIN and LOGIN are GNU SASL's; XOAUTH2 and OAUTHBEARER
// (RFC 7628) are a single formatted response each. Everything crosses the
// wire in base64.

#include "platform/Exceptions.h"
#include "pop3/Pop3Capabilities.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

// What the user logs in with: a password, or an OAuth2 access token for
// one of the two token mechanisms.
enum class TIdAuthKind { Password, XOAuth2, OAuthBearer };

enum class TSaslMechanism { ScramSha256, ScramSha1, CramMd5, Plain, Login, XOAuth2, OAuthBearer };

// The mechanism's name as servers list it ("SCRAM-SHA-256").
[[nodiscard]] std::string_view SaslMechanismName(TSaslMechanism mechanism);
// Whether the mechanism puts the password itself on the wire (readable to
// anyone on a connection without TLS).
[[nodiscard]] bool SendsPassword(TSaslMechanism mechanism);
// Whether the client speaks first (an initial response) rather than the
// server (a challenge).
[[nodiscard]] bool ClientSpeaksFirst(TSaslMechanism mechanism);

// The names listed after "SASL" (any line with that tag), upper-cased.
[[nodiscard]] std::vector<std::string> OfferedSaslMechanisms(const TPop3Capabilities& capabilities);

// The mechanism to log in with, of those offered:
// - a password: SCRAM-SHA-256, SCRAM-SHA-1, CRAM-MD5, PLAIN, LOGIN, the
//   first of them offered; with `apopChosen` PLAIN and LOGIN are left out,
//   since APOP keeps the password off the wire and they would not;
// - a token: its own mechanism, and nothing else.
// Nothing when none of them is offered.
[[nodiscard]] std::optional<TSaslMechanism> ChooseSaslMechanism(const std::vector<std::string>& offered,
                                                                TIdAuthKind kind, bool apopChosen);

// The initial responses of the token mechanisms, before base64.
// XOAUTH2: "user=" user ^A "auth=Bearer " token ^A ^A.
[[nodiscard]] std::string XOAuth2Response(std::string_view user, std::string_view token);
// OAUTHBEARER (RFC 7628): a GS2 header naming the user (',' and '=' escaped
// as =2C and =3D), then host, port and "auth=Bearer " token, each after ^A,
// and ^A ^A.
[[nodiscard]] std::string OAuthBearerResponse(std::string_view user, std::string_view host, int port,
                                              std::string_view token);

// The exchange failed on our side: the mechanism could not start, a
// challenge was not base64 or not what the mechanism expects, or the
// server's proof of the password was wrong. The text names the mechanism.
class ESaslError : public EIdException {
  public:
    using EIdException::EIdException;
};

// One mechanism's exchange with the server, from the first response to the
// last.
class TSaslExchange {
  public:
    // `host` and `port` name the server for OAUTHBEARER; the secret is the
    // password or the token.
    TSaslExchange(TSaslMechanism mechanism, const std::string& user, const std::string& secret,
                  const std::string& host, int port);
    ~TSaslExchange();
    TSaslExchange(const TSaslExchange&) = delete;
    TSaslExchange& operator=(const TSaslExchange&) = delete;

    // The initial response in base64 ("" for an empty one); nothing when
    // the server speaks first.
    [[nodiscard]] std::optional<std::string> InitialResponse();
    // The answer (base64) to a challenge (base64, as after "+ ").
    [[nodiscard]] std::string Respond(std::string_view challenge);
    // Whether the mechanism has run to its end: for SCRAM, the server has
    // proved that it knows the password as well.
    [[nodiscard]] bool Complete() const { return complete_; }

  private:
    struct TGsasl;
    TSaslMechanism mechanism_;
    std::string user_;
    std::string secret_;
    std::string host_;
    int port_;
    std::unique_ptr<TGsasl> gsasl_;
    bool complete_ = false;
    // The token mechanisms: their response has gone out.
    bool tokenSent_ = false;
};

} // namespace varnok
