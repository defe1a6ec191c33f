// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "pop3/SaslLogin.h"

#include "platform/StrUtils.h"

#include <algorithm>
#include <array>
#include <gsasl.h>
#include <utility>

namespace varnok {

namespace {

// One row of the mechanism table. SendsPassword marks the mechanisms that put the password itself
// on the wire. ClientFirst marks those whose first message can go with the AUTH command.
struct TMechanismInfo {
    TSaslMechanism Mechanism;
    std::string_view Name;
    bool SendsPassword;
    bool ClientFirst;
};

// Strongest first: the order a password's mechanism is chosen in.
constexpr std::array<TMechanismInfo, 7> Mechanisms{{
    {TSaslMechanism::ScramSha256, "SCRAM-SHA-256", false, true},
    {TSaslMechanism::ScramSha1, "SCRAM-SHA-1", false, true},
    {TSaslMechanism::CramMd5, "CRAM-MD5", false, false},
    {TSaslMechanism::Plain, "PLAIN", true, true},
    // Servers ask for the user name first ("Username:").
    {TSaslMechanism::Login, "LOGIN", true, false},
    {TSaslMechanism::XOAuth2, "XOAUTH2", false, true},
    {TSaslMechanism::OAuthBearer, "OAUTHBEARER", false, true},
}};

// Looks the mechanism up in Mechanisms and dereferences the result without a check, so every
// mechanism passed here needs a row in the table.
const TMechanismInfo& Info(TSaslMechanism mechanism) {
    return *std::find_if(Mechanisms.begin(), Mechanisms.end(),
                         [mechanism](const TMechanismInfo& info) { return info.Mechanism == mechanism; });
}

// Compares names exactly, with case counting. OfferedSaslMechanisms upper-cases the server's
// names, so they match the table's upper-case spellings.
bool Offered(const std::vector<std::string>& offered, TSaslMechanism mechanism) {
    return std::find(offered.begin(), offered.end(), Info(mechanism).Name) != offered.end();
}

// GNU SASL's own buffers, freed with its own free.
struct TGsaslText {
    // Filled in by GNU SASL. Text is null until a call sets it, and gsasl_free runs on it either
    // way.
    char* Text = nullptr;
    size_t Length = 0;
    TGsaslText() = default;
    ~TGsaslText() { gsasl_free(Text); }
    TGsaslText(const TGsaslText&) = delete;
    TGsaslText& operator=(const TGsaslText&) = delete;
    // Copies exactly Length bytes, so zero bytes in the text are kept. A null Text gives an empty
    // string.
    [[nodiscard]] std::string Take() const {
        return Text == nullptr ? std::string() : std::string(Text, Length);
    }
};

// The encoded text belongs to GNU SASL; Take copies it, and the destructor frees the buffer on
// both the success and the throw path.
std::string ToBase64(std::string_view text) {
    TGsaslText encoded;
    if (gsasl_base64_to(text.data(), text.size(), &encoded.Text, &encoded.Length) != GSASL_OK)
        throw ESaslError("SASL: out of memory");
    return encoded.Take();
}

std::string SaslError(TSaslMechanism mechanism, int code) {
    return "SASL " + std::string(Info(mechanism).Name) + ": " + gsasl_strerror(code);
}

} // namespace

std::string_view SaslMechanismName(TSaslMechanism mechanism) {
    return Info(mechanism).Name;
}

bool SendsPassword(TSaslMechanism mechanism) {
    return Info(mechanism).SendsPassword;
}

bool ClientSpeaksFirst(TSaslMechanism mechanism) {
    return Info(mechanism).ClientFirst;
}

// Splits each capability line on spaces and tabs and upper-cases every word. For example, the
// lines "sasl plain login" and "SASL CRAM-MD5" give PLAIN, LOGIN, CRAM-MD5. Names from every SASL
// line are kept in order, duplicates included.
std::vector<std::string> OfferedSaslMechanisms(const TPop3Capabilities& capabilities) {
    std::vector<std::string> offered;
    for (const std::string& line : capabilities.Lines()) {
        std::vector<std::string> words;
        size_t start = line.find_first_not_of(" \t");
        while (start != std::string::npos) {
            const size_t end = line.find_first_of(" \t", start);
            // For the last word end is npos, so substr takes the rest of the line.
            words.push_back(UpperCase(std::string_view(line).substr(start, end - start)));
            start = line.find_first_not_of(" \t", end);
        }
        if (!words.empty() && words.front() == "SASL")
            offered.insert(offered.end(), words.begin() + 1, words.end());
    }
    return offered;
}

// A token kind can only get its own mechanism, or nothing. For a password, the table is walked
// strongest first. With APOP chosen, PLAIN and LOGIN are skipped: an offer of only PLAIN gives
// nullopt, which leaves the login to APOP.
std::optional<TSaslMechanism> ChooseSaslMechanism(const std::vector<std::string>& offered, TIdAuthKind kind,
                                                  bool apopChosen) {
    if (kind != TIdAuthKind::Password) {
        const TSaslMechanism token =
            kind == TIdAuthKind::XOAuth2 ? TSaslMechanism::XOAuth2 : TSaslMechanism::OAuthBearer;
        return Offered(offered, token) ? std::optional(token) : std::nullopt;
    }
    for (const TMechanismInfo& info : Mechanisms) {
        // The walk stops here, so this relies on the two token rows being the last in the table.
        if (info.Mechanism == TSaslMechanism::XOAuth2 || info.Mechanism == TSaslMechanism::OAuthBearer)
            break;
        if (apopChosen && info.SendsPassword)
            continue;
        if (Offered(offered, info.Mechanism))
            return info.Mechanism;
    }
    return std::nullopt;
}

std::string XOAuth2Response(std::string_view user, std::string_view token) {
    // Gives "user=" + user, ^A, "auth=Bearer " + token, then ^A^A, not yet in Base64.
    std::string response = "user=";
    response.append(user).append("\x01"
                                 "auth=Bearer ");
    response.append(token).append("\x01\x01");
    return response;
}

std::string OAuthBearerResponse(std::string_view user, std::string_view host, int port,
                                std::string_view token) {
    // The GS2 header's authorization identity is a saslname (RFC 5801).
    std::string response = "n,a=";
    // Escapes the name as RFC 5801 requires. For example, a user "a,b=c" becomes "a=2Cb=3Dc", so a
    // comma in the name cannot end the header.
    for (const char c : user) {
        if (c == ',')
            response += "=2C";
        else if (c == '=')
            response += "=3D";
        else
            response += c;
    }
    response.append(",\x01host=").append(host);
    response.append("\x01port=").append(std::to_string(port));
    response
        .append("\x01"
                "auth=Bearer ")
        .append(token)
        .append("\x01\x01");
    return response;
}

struct TSaslExchange::TGsasl {
    Gsasl* Context = nullptr;
    Gsasl_session* Session = nullptr;
    // The session is finished before the context it was started from is done.
    ~TGsasl() {
        if (Session != nullptr)
            gsasl_finish(Session);
        if (Context != nullptr)
            gsasl_done(Context);
    }
};

TSaslExchange::TSaslExchange(TSaslMechanism mechanism, const std::string& user, const std::string& secret,
                             const std::string& host, int port)
    : mechanism_(mechanism), user_(user), secret_(secret), host_(host), port_(port) {
    // Token mechanisms build their responses without GNU SASL, so gsasl_ stays null for them.
    if (mechanism == TSaslMechanism::XOAuth2 || mechanism == TSaslMechanism::OAuthBearer)
        return;
    gsasl_ = std::make_unique<TGsasl>();
    // Each step runs only while the previous one returned GSASL_OK. The first failing code is the
    // one reported, and anything already allocated is freed when gsasl_ is destroyed.
    int code = gsasl_init(&gsasl_->Context);
    if (code == GSASL_OK)
        code = gsasl_client_start(gsasl_->Context, std::string(SaslMechanismName(mechanism)).c_str(),
                                  &gsasl_->Session);
    if (code == GSASL_OK)
        code = gsasl_property_set_raw(gsasl_->Session, GSASL_AUTHID, user.data(), user.size());
    if (code == GSASL_OK)
        code = gsasl_property_set_raw(gsasl_->Session, GSASL_PASSWORD, secret.data(), secret.size());
    if (code == GSASL_OK)
        code = gsasl_property_set(gsasl_->Session, GSASL_SERVICE, "pop");
    if (code == GSASL_OK)
        code = gsasl_property_set_raw(gsasl_->Session, GSASL_HOSTNAME, host.data(), host.size());
    if (code != GSASL_OK)
        throw ESaslError(SaslError(mechanism, code));
}

TSaslExchange::~TSaslExchange() = default;

std::optional<std::string> TSaslExchange::InitialResponse() {
    // CRAM-MD5 and LOGIN wait for the server's challenge, so AUTH goes out with no argument.
    if (!ClientSpeaksFirst(mechanism_))
        return std::nullopt;
    switch (mechanism_) {
    case TSaslMechanism::XOAuth2:
        tokenSent_ = true;
        return ToBase64(XOAuth2Response(user_, secret_));
    case TSaslMechanism::OAuthBearer:
        tokenSent_ = true;
        return ToBase64(OAuthBearerResponse(user_, host_, port_, secret_));
    default:
        // For SCRAM and PLAIN, the first message comes from a GNU SASL step run on an empty
        // challenge.
        return Respond("");
    }
}

std::string TSaslExchange::Respond(std::string_view challenge) {
    if (mechanism_ == TSaslMechanism::XOAuth2 || mechanism_ == TSaslMechanism::OAuthBearer) {
        // A challenge that arrives before the token was sent is answered with the token itself.
        if (!tokenSent_)
            return *InitialResponse();
        // A challenge after the token carries the server's error: the
        // exchange ends with an empty response (XOAUTH2) or a single ^A
        // (RFC 7628), and the server then refuses the login.
        return mechanism_ == TSaslMechanism::XOAuth2 ? std::string() : ToBase64("\x01");
    }
    if (complete_)
        throw ESaslError("SASL " + std::string(SaslMechanismName(mechanism_)) +
                         ": the server asks for more after the exchange ended");
    TGsaslText output;
    // Takes the challenge in Base64 and returns the response in Base64. GSASL_NEEDS_MORE keeps the
    // exchange going.
    const int code = gsasl_step64(gsasl_->Session, std::string(challenge).c_str(), &output.Text);
    if (code != GSASL_OK && code != GSASL_NEEDS_MORE)
        throw ESaslError(SaslError(mechanism_, code));
    // The final result is kept, so AuthenticateSasl can refuse a SCRAM server that said "+OK"
    // before its own proof was checked.
    complete_ = code == GSASL_OK;
    return output.Text == nullptr ? std::string() : std::string(output.Text);
}

} // namespace varnok
