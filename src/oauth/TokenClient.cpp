// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "oauth/TokenClient.h"

#include "oauth/OAuthErrors.h"
#include "oauth/OAuthProviders.h"
#include "oauth/OAuthText.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace varnok {

namespace {

// libcurl's global set-up, once per process before the first handle.
void InitCurl() {
    static std::once_flag once;
    // std::call_once runs the global set-up only once, even when several threads reach Post
    // together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// These deleters let std::unique_ptr free the easy handle, the multi handle and the header list on
// every exit, exceptions included.
struct TEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct TMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct TListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the write callback collects, stopping one byte past the limit.
struct TBody {
    std::string Text;
    size_t Limit = 0;
    bool TooLarge = false;
};

// Called by libcurl with size * count bytes at a time. Returning 0 aborts the transfer, and
// TooLarge tells that case apart from other write errors. With Limit 65536, a reply of exactly
// 65536 bytes is kept and one byte more is refused.
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<TBody*>(user);
    const size_t bytes = size * count;
    if (body->Text.size() + bytes > body->Limit) {
        body->TooLarge = true;
        return 0; // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    body->Text.append(data, bytes);
    return bytes;
}

// 65536 bytes reads "64 КиБ", and 1000 bytes reads "1000 байт".
std::string SizeText(size_t bytes) {
    return bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " КиБ" : std::to_string(bytes) + " байт";
}

// 30000 ms reads "30 с", and 1500 ms reads "1500 мс".
std::string SecondsText(int ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " с" : std::to_string(ms) + " мс";
}

// The easy handle's options that do not change with the request.
void SetCommonOptions(CURL* easy, const TTokenClient& client) {
    // Only https and http are allowed, and redirects are never followed. A 3xx reply is refused
    // after the transfer in Post.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Both the certificate chain and the host name are checked. CaFile, when set, names the CA
    // bundle to use.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!client.CaFile.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, client.CaFile.c_str());
    // The same limit bounds both the connection and the whole transfer.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(client.TimeLimitMs));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(client.TimeLimitMs));
    // libcurl can refuse a reply whose declared size is already too large, with
    // CURLE_FILESIZE_EXCEEDED. CollectBody covers replies that declare no size.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(client.MaxReplyBytes));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Varnok");
}

} // namespace

TTokenClient::THttpReply TTokenClient::Post(const std::string& url, const TForm& form) {
    TEndpointUrl where;
    try {
        where = CheckEndpointUrl(url);
    } catch (const std::invalid_argument& e) {
        // CheckEndpointUrl's reason, in Russian, becomes a transport error that also names the
        // address.
        throw EOAuthTransportError("Адрес сервера входа " + url + " не годится: " + e.what() + ".");
    }
    InitCurl();
    const std::unique_ptr<CURL, TEasyDeleter> easy(curl_easy_init());
    const std::unique_ptr<CURLM, TMultiDeleter> multi(curl_multi_init());
    if (!easy || !multi)
        throw EOAuthTransportError("Не могу начать запрос к " + url + ": нет памяти.");

    std::unique_ptr<curl_slist, TListDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
    // curl_slist_append returns the list's new head, so ownership is released to the call and
    // taken back from its result.
    headers.reset(curl_slist_append(headers.release(), "Accept: application/json"));
    // libcurl uses fields, body and errorText through pointers during the transfer, and
    // CURLOPT_POSTFIELDS does not copy. These locals must therefore outlive the loop below.
    const std::string fields = FormEncode(form);
    TBody body;
    body.Limit = MaxReplyBytes;
    char errorText[CURL_ERROR_SIZE] = "";

    SetCommonOptions(easy.get(), *this);
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    // A loopback endpoint is this machine's own: never through a proxy that
    // http_proxy names. Others take the environment's proxy settings.
    if (IsLoopbackHost(where.Host))
        curl_easy_setopt(easy.get(), CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    // The body's size is given explicitly, so libcurl does not measure it with strlen.
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(fields.size()));
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, fields.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, errorText);

    // The multi interface in slices of OAuthSliceMs, so that a cancel and the
    // windows' events are seen that often while the server takes its time.
    curl_multi_add_handle(multi.get(), easy.get());
    CURLcode result = CURLE_OK;
    // Each turn drives the transfer, then waits at most OAuthSliceMs for activity before Wait
    // checks for a cancel and services the windows.
    for (int running = 1;;) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            // A failure of the multi interface is turned into a CURLcode so that the generic error
            // branch below reports it.
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        if (running == 0) {
            int left = 0;
            const CURLMsg* message = curl_multi_info_read(multi.get(), &left);
            // If no finished message is found, the result stays CURLE_OK.
            result = message != nullptr && message->msg == CURLMSG_DONE ? message->data.result : CURLE_OK;
            break;
        }
        curl_multi_poll(multi.get(), nullptr, 0, OAuthSliceMs, nullptr);
        try {
            Wait.Service();
        } catch (...) {
            // Before the exception (a cancel or any other) propagates, the easy handle is detached
            // from the multi handle, before the unique_ptrs free either of them.
            curl_multi_remove_handle(multi.get(), easy.get());
            throw;
        }
    }
    curl_multi_remove_handle(multi.get(), easy.get());

    // This is checked before the generic error, because a body refused by CollectBody also ends
    // the transfer with an error code.
    if (body.TooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw EOAuthTransportError("Ответ сервера входа " + url + " больше " + SizeText(MaxReplyBytes) + ".");
    if (result == CURLE_OPERATION_TIMEDOUT)
        throw EOAuthTransportError("Сервер входа " + url + " не ответил за " + SecondsText(TimeLimitMs) +
                                   ".");
    if (result != CURLE_OK) {
        // libcurl's own words (they name hosts and certificate problems, never
        // what was sent).
        const std::string detail =
            PrintableServerText(errorText[0] != '\0' ? errorText : curl_easy_strerror(result));
        throw EOAuthTransportError("Не удалось обратиться к серверу входа " + url + ": " + detail + ".");
    }
    THttpReply reply;
    // Every status except 3xx, 4xx and 5xx included, is passed on with its body for the reply
    // parsers to judge.
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &reply.Status);
    if (reply.Status >= 300 && reply.Status < 400)
        throw EOAuthTransportError("Сервер входа " + url + " ответил переадресацией (код " +
                                   std::to_string(reply.Status) +
                                   "); программа не идет по переадресациям с данными входа.");
    reply.Body = std::move(body.Text);
    return reply;
}

TTokenReply TTokenClient::TokenRequest(const TOAuthProvider& provider, TForm form) {
    // The form is taken by value, so client_id and, when set, client_secret are appended to this
    // call's own copy. client_id is sent even when it is empty.
    form.emplace_back("client_id", provider.ClientId);
    if (!provider.ClientSecret.empty())
        form.emplace_back("client_secret", provider.ClientSecret);
    const THttpReply reply = Post(provider.TokenUrl, form);
    return ParseTokenReply(reply.Status, reply.Body, provider.TokenUrl);
}

TTokenReply TTokenClient::ExchangeCode(const TOAuthProvider& provider, const std::string& code,
                                       const std::string& redirectUri, const std::string& verifier) {
    // The authorization-code grant with PKCE. The verifier pairs this exchange with the challenge
    // sent in the browser address.
    return TokenRequest(provider, {{"grant_type", "authorization_code"},
                                   {"code", code},
                                   {"redirect_uri", redirectUri},
                                   {"code_verifier", verifier}});
}

TTokenReply TTokenClient::Refresh(const TOAuthProvider& provider, const std::string& refreshToken) {
    return TokenRequest(provider, {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}});
}

TDeviceAuthorization TTokenClient::StartDeviceGrant(const TOAuthProvider& provider) {
    // The request is refused before any network traffic when the provider has no device-url.
    if (!provider.HasDeviceGrant())
        throw EOAuthConfigError("Поставщик " + provider.Name + " (" + provider.Where +
                                ") не описывает входа без браузера: у него нет ключа device-url.");
    // Unlike TokenRequest, this form sends the scope. The client secret is added only when it is
    // set.
    TForm form = {{"client_id", provider.ClientId}, {"scope", provider.Scope}};
    if (!provider.ClientSecret.empty())
        form.emplace_back("client_secret", provider.ClientSecret);
    const THttpReply reply = Post(provider.DeviceUrl, form);
    return ParseDeviceReply(reply.Status, reply.Body, provider.DeviceUrl);
}

TTokenReply TTokenClient::PollDeviceGrant(const TOAuthProvider& provider, const std::string& deviceCode) {
    // The device-code grant type of RFC 8628 is polled at the same token endpoint and parsed like
    // the other grants.
    return TokenRequest(provider, {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                   {"device_code", deviceCode}});
}

} // namespace varnok
