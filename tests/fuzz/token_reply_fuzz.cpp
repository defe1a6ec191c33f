// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Token and device endpoint replies: any status and body end in a reply
// with an access token, or in one of the sign-in's own errors whose message
// is printable and short whatever the server sent.

#include "fuzz/FuzzSupport.h"
#include "oauth/OAuthErrors.h"
#include "oauth/TokenReply.h"

#include <algorithm>
#include <iterator>

using namespace varnok;
using namespace varnok::fuzz;

namespace {

const std::string kEndpoint = "https://id.example/token";

// No control character of the server's reaches a message, and the message
// stays within the endpoint, its words and the cut reason and code.
void CheckMessage(const EOAuthError& e, std::string_view input) {
    for (const char c : e.Message())
        Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a message has no control character",
              input);
    Check(e.Message().size() < kEndpoint.size() + 2000, "a message is short", input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the status, the rest is the body.
    static constexpr long statuses[] = {200, 400, 401, 403, 500, 201, 302, 429};
    const long status = statuses[data[0] % std::size(statuses)];
    const bool device = (data[0] & 0x80) != 0;
    const std::string_view body = AsText(data + 1, size - 1);
    try {
        if (device) {
            const TDeviceAuthorization d = ParseDeviceReply(status, body, kEndpoint);
            Check(status == 200, "only 200 gives codes", body);
            Check(!d.DeviceCode.empty() && !d.UserCode.empty() && !d.VerificationUri.empty(),
                  "a device reply has its codes and address", body);
            Check(d.UserCode.size() <= MaxUserCodeLength, "the user code is short", body);
            Check(d.Interval >= 1 && d.ExpiresIn > 0, "the device wait has a time", body);
        } else {
            const TTokenReply reply = ParseTokenReply(status, body, kEndpoint);
            Check(status == 200, "only 200 gives tokens", body);
            Check(!reply.AccessToken.empty(), "a token reply has an access token", body);
            Check(!reply.ExpiresIn || (*reply.ExpiresIn >= 0 && *reply.ExpiresIn <= 366LL * 24 * 3600),
                  "a lifetime is within a year", body);
        }
    } catch (const EOAuthGrantError& e) {
        Check(status >= 400 && status < 500, "a refusal comes with a 4xx status", body);
        // Cut at 64 characters (UTF-8: up to four bytes each) and "...".
        const auto characters = std::count_if(e.Code().begin(), e.Code().end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        });
        Check(characters <= 64 + 3, "the error code is cut", body);
        CheckMessage(e, body);
    } catch (const EOAuthError& e) {
        CheckMessage(e, body);
    }
    return 0;
}
