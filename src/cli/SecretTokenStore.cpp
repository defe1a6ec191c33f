// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/SecretTokenStore.h"

#include <libsecret/secret.h>

#include <memory>

namespace varnok {
namespace {

// QtKeychain's schema; its name is not matched, so items another program
// made with the same attributes are found as well.
const SecretSchema* Schema() {
    // The static schema keeps the pointer valid across calls, and the nullptr entry ends the
    // attribute list. Lookup and clear match on user and server only; "type" is set only by Save.
    static const SecretSchema schema = {"org.qt.keychain",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {{"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"type", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Lets Fail free the GError even while its exception unwinds.
struct TErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};

// Takes ownership of error. The message is copied into the exception text before owned frees the
// error at scope end, and a null error or message gets a fallback reason.
[[noreturn]] void Fail(GError* error) {
    const std::unique_ptr<GError, TErrorFree> owned(error);
    throw EOAuthError(
        std::string("Служба секретов (Secret Service) недоступна: ") +
        (error != nullptr && error->message != nullptr ? error->message : "причина неизвестна") +
        "; токен можно хранить в файле: --token-file ФАЙЛ");
}

} // namespace

std::optional<std::string> TSecretTokenStore::Load(const std::string& account) {
    GError* error = nullptr;
    // The attribute pairs are variadic and end with nullptr.
    gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "user", account.c_str(), "server",
                                                SecretTokenService, nullptr);
    // The error is checked first; only without one does a null secret mean that no item exists.
    if (error != nullptr)
        Fail(error);
    if (secret == nullptr)
        return std::nullopt;
    std::string token(secret);
    secret_password_free(secret);
    // An oversized token is refused with EOAuthError but stays in the store; the copy is already
    // made and the secret freed.
    if (token.size() > MaxRefreshTokenLength)
        throw EOAuthError("В службе секретов для " + account + " хранится токен длиннее " +
                          std::to_string(MaxRefreshTokenLength) + " байт");
    return token;
}

void TSecretTokenStore::Save(const std::string& account, const std::string& token) {
    GError* error = nullptr;
    const std::string label = "Varnok OAuth2 " + account;
    // The item goes to the default collection. Its label names the account, and "type"="plaintext"
    // matches QtKeychain's items as the header describes.
    secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), token.c_str(), nullptr,
                               &error, "user", account.c_str(), "server", SecretTokenService, "type",
                               "plaintext", nullptr);
    if (error != nullptr)
        Fail(error);
}

void TSecretTokenStore::Remove(const std::string& account) {
    GError* error = nullptr;
    // Removes the items matching user and server; only a reported GError counts as failure.
    secret_password_clear_sync(Schema(), nullptr, &error, "user", account.c_str(), "server",
                               SecretTokenService, nullptr);
    if (error != nullptr)
        Fail(error);
}

} // namespace varnok
