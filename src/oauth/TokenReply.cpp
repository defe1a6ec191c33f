// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "oauth/TokenReply.h"

#include "oauth/OAuthErrors.h"
#include "oauth/OAuthText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace varnok {

namespace {

using nlohmann::json;

// Longest error code kept; RFC 6749's are a few words.
constexpr size_t MaxErrorCodeLength = 64;
// Longest a token lives or a device code waits that is taken as said: a year.
constexpr long long MaxSeconds = 366LL * 24 * 3600;

// Thrown only from the depth callback below and caught only in ParseObject, so it stops the parse
// at once and never leaves this file.
class EJsonTooDeep : public std::exception {};

// Every structural fault in a reply becomes EOAuthTransportError. The text holds only the endpoint
// and `why`, never the body, so no token or code can reach a message.
[[noreturn]] void Malformed(const std::string& endpoint, const std::string& why) {
    throw EOAuthTransportError("Ответ " + endpoint + " не понят: " + why + ".");
}

// The body as a JSON object, or nullopt when it is not one.
std::optional<json> ParseObject(std::string_view body) {
    // The callback sees each parse event with its nesting depth. Throwing, rather than returning
    // false, ends the parse at the first level past MaxReplyJsonDepth. Returning true keeps every
    // value.
    const json::parser_callback_t depthCheck = [](int depth, json::parse_event_t, json&) {
        if (depth > MaxReplyJsonDepth)
            throw EJsonTooDeep();
        return true;
    };
    try {
        // A syntax error, a body nested too deep and a valid value that is not an object (array,
        // string, number) all end as nullopt.
        json value = json::parse(body.begin(), body.end(), depthCheck);
        if (value.is_object())
            return value;
    } catch (const json::exception&) {
    } catch (const EJsonTooDeep&) {
    }
    // No exception is raised here: the caller decides from the status whether a missing object is
    // an error.
    return std::nullopt;
}

// The OAuth2 error a reply carries, raised; nothing when it carries none.
void RaiseGrantError(long status, const std::optional<json>& object, const std::string& endpoint) {
    // Only a 4xx status with an object can carry a grant error. A 500 with {"error":"x"} falls
    // through, and ReplyObject raises it as a bad status.
    if (status < 400 || status > 499 || !object)
        return;
    const auto error = object->find("error");
    // A non-string "error" is not taken as OAuth2. With a 4xx status, ReplyObject then raises the
    // transport error for the status.
    if (error == object->end() || !error->is_string())
        return;
    // The code is made printable and cut to MaxErrorCodeLength before it goes into both the
    // message and the exception.
    const std::string code = PrintableServerText(error->get<std::string>(), MaxErrorCodeLength);
    std::string reason;
    // error_description is optional. A missing or non-string one leaves the reason empty instead
    // of failing.
    if (const auto description = object->find("error_description");
        description != object->end() && description->is_string())
        reason = PrintableServerText(description->get<std::string>());
    throw EOAuthGrantError(code, reason,
                           "Сервер входа " + endpoint + " отказал (" + code + ")" +
                               (reason.empty() ? "." : ": " + reason));
}

// The reply's object, raising what ParseTokenReply's header names for an
// error reply or anything but 200 with an object.
json ReplyObject(long status, std::string_view body, const std::string& endpoint) {
    // The body is parsed before the status is looked at, because a 400 carries its error in the
    // body.
    const std::optional<json> object = ParseObject(body);
    // The grant error is checked before the status. So 400 with {"error":"invalid_grant"} raises
    // EOAuthGrantError, not a transport error.
    RaiseGrantError(status, object, endpoint);
    // Any status but 200, 201 or 204 included, is refused even when it carries a good object.
    if (status != 200)
        throw EOAuthTransportError("Сервер входа " + endpoint + " ответил кодом " + std::to_string(status) +
                                   " без ответа OAuth2.");
    if (!object)
        Malformed(endpoint, "это не объект JSON");
    return *object;
}

// The string field `name`; "" when it is missing and may be.
std::string StringField(const json& object, const char* name, bool needed, const std::string& endpoint) {
    // A JSON null counts as missing.
    const auto field = object.find(name);
    if (field == object.end() || field->is_null()) {
        if (needed)
            Malformed(endpoint, std::string("нет поля ") + name);
        return {};
    }
    // No type conversion is done: a number in a string field is malformed.
    if (!field->is_string())
        Malformed(endpoint, std::string("поле ") + name + " - не строка");
    std::string value = field->get<std::string>();
    // Only a needed field must be non-empty. For an optional field, "" and missing give the same
    // result.
    if (needed && value.empty())
        Malformed(endpoint, std::string("поле ") + name + " пустое");
    return value;
}

// A whole number of seconds from 0 to MaxSeconds, as a number or a string
// of digits; nullopt when missing.
std::optional<long long> SecondsField(const json& object, const char* name, const std::string& endpoint) {
    const auto field = object.find(name);
    if (field == object.end() || field->is_null())
        return std::nullopt;
    const std::string bad =
        std::string("поле ") + name + " - не целое число секунд от 0 до " + std::to_string(MaxSeconds);
    long long seconds = -1;
    // An unsigned value is checked against MaxSeconds before the cast, so a huge one cannot wrap
    // to a negative or accepted number.
    if (field->is_number_unsigned()) {
        const auto value = field->get<unsigned long long>();
        seconds = value > static_cast<unsigned long long>(MaxSeconds) ? -1 : static_cast<long long>(value);
    } else if (field->is_number_integer()) {
        seconds = field->get<long long>();
    } else if (field->is_string()) {
        const std::string text = field->get<std::string>();
        // Only plain digits, at most 9 of them, reach stoll, so it cannot overflow or throw.
        // "0036" gives 36. "99999999" parses but exceeds MaxSeconds (31622400). "-1" and "1e3" are
        // refused.
        if (!text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos)
            seconds = std::stoll(text);
    }
    if (seconds < 0 || seconds > MaxSeconds)
        Malformed(endpoint, bad);
    return seconds;
}

} // namespace

TTokenReply ParseTokenReply(long status, std::string_view body, const std::string& endpoint) {
    const json object = ReplyObject(status, body, endpoint);
    TTokenReply reply;
    // access_token is the only field a token reply must have.
    reply.AccessToken = StringField(object, "access_token", true, endpoint);
    reply.TokenType = StringField(object, "token_type", false, endpoint);
    reply.ExpiresIn = SecondsField(object, "expires_in", endpoint);
    reply.RefreshToken = StringField(object, "refresh_token", false, endpoint);
    reply.Scope = StringField(object, "scope", false, endpoint);
    return reply;
}

TDeviceAuthorization ParseDeviceReply(long status, std::string_view body, const std::string& endpoint) {
    const json object = ReplyObject(status, body, endpoint);
    TDeviceAuthorization device;
    device.DeviceCode = StringField(object, "device_code", true, endpoint);
    device.UserCode = StringField(object, "user_code", true, endpoint);
    // The user code is refused, not altered, if PrintableServerText would change any of it, so the
    // code shown is what the server sent. The length is counted in bytes.
    if (device.UserCode.size() > MaxUserCodeLength || PrintableServerText(device.UserCode) != device.UserCode)
        Malformed(endpoint, "код для пользователя длиннее " + std::to_string(MaxUserCodeLength) +
                                " знаков или с непечатными знаками");
    // Google names it verification_url, as drafts of RFC 8628 did.
    const char* uriName = object.contains("verification_url") && !object.contains("verification_uri")
                              ? "verification_url"
                              : "verification_uri";
    // When both names are present, verification_uri is the one read.
    device.VerificationUri = StringField(object, uriName, true, endpoint);
    device.VerificationUriComplete = StringField(object, "verification_uri_complete", false, endpoint);
    // Each URI the server gave must pass CheckEndpointUrl. The optional complete URI is skipped
    // when it is empty.
    for (const std::string* uri : {&device.VerificationUri, &device.VerificationUriComplete}) {
        if (uri->empty())
            continue;
        try {
            // A refusal arrives as std::invalid_argument. It is turned into a transport error
            // naming the URI, made printable and cut to 100 characters.
            CheckEndpointUrl(*uri);
        } catch (const std::invalid_argument& e) {
            Malformed(endpoint,
                      "адрес для входа " + PrintableServerText(*uri, 100) + " не годится: " + e.what());
        }
    }
    // expires_in is required here, and 0 is refused because the codes would already be dead.
    const std::optional<long long> expires = SecondsField(object, "expires_in", endpoint);
    if (!expires || *expires == 0)
        Malformed(endpoint, "нет срока действия кода (expires_in)");
    device.ExpiresIn = *expires;
    // Without an interval the default of 5 seconds stays. A given one is clamped to 1..3600 (0
    // gives 1, 7200 gives 3600), so the int cast cannot overflow.
    if (const std::optional<long long> interval = SecondsField(object, "interval", endpoint))
        device.Interval = static_cast<int>(std::min<long long>(std::max<long long>(*interval, 1), 3600));
    return device;
}

} // namespace varnok
