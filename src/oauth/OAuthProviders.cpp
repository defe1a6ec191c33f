// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "oauth/OAuthProviders.h"

#include "oauth/OAuthErrors.h"
#include "oauth/OAuthText.h"
#include "platform/FileUtils.h"
#include "platform/IniText.h"
#include "platform/PrivateFile.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

namespace varnok {

namespace {

// After Overlay, every provider must have each needed key given somewhere; CheckComplete enforces
// this. Keys from both lists are accepted by Known.
constexpr std::string_view neededKeys[] = {"auth-url", "token-url", "scope", "mechanism"};
constexpr std::string_view optionalKeys[] = {"device-url", "client-id", "client-secret", "hosts"};

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return out;
}

// Given to the INI reader as KnownKey, which decides which key names the reader accepts.
bool Known(std::string_view key) {
    return std::find(std::begin(neededKeys), std::end(neededKeys), key) != std::end(neededKeys) ||
           std::find(std::begin(optionalKeys), std::end(optionalKeys), key) != std::end(optionalKeys);
}

// Rethrows the URL check's failure with the key's name in front, so FailAt can report which key
// and line were wrong.
std::string CheckedUrl(const std::string& key, std::string_view value) {
    try {
        CheckEndpointUrl(value);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument("ключ " + key + ": " + e.what());
    }
    return std::string(value);
}

// Sets `key` of the provider, or raises std::invalid_argument with why not.
void ApplyKey(TOAuthProvider& provider, const std::string& key, std::string_view value) {
    if (key == "auth-url") {
        provider.AuthUrl = CheckedUrl(key, value);
    } else if (key == "token-url") {
        provider.TokenUrl = CheckedUrl(key, value);
    } else if (key == "device-url") {
        provider.DeviceUrl = CheckedUrl(key, value);
    } else if (key == "scope") {
        provider.Scope = value;
    } else if (key == "client-id") {
        provider.ClientId = value;
    } else if (key == "client-secret") {
        provider.ClientSecret = value;
    } else if (key == "hosts") {
        // Names are separated by spaces, tabs or commas, and runs of separators give no empty
        // names. "a.com, B.com" gives a.com and b.com, lowercased so that Serves matches without
        // regard to case. A value made only of separators throws.
        provider.Hosts.clear();
        for (size_t pos = 0; pos < value.size();) {
            const size_t end = std::min(value.find_first_of(" \t,", pos), value.size());
            if (end > pos)
                provider.Hosts.push_back(Lower(value.substr(pos, end - pos)));
            pos = end + 1;
        }
        if (provider.Hosts.empty())
            throw std::invalid_argument("ключу hosts нужно хотя бы одно имя сервера");
    } else if (key == "mechanism") {
        // The value is case-insensitive: "XOAUTH2" is accepted.
        const std::string word = Lower(value);
        if (word == "xoauth2")
            provider.Mechanism = TOAuthMechanism::XOAuth2;
        else if (word == "oauthbearer")
            provider.Mechanism = TOAuthMechanism::OAuthBearer;
        else
            throw std::invalid_argument("ключу mechanism нужно xoauth2 или oauthbearer: " +
                                        std::string(value));
    } else {
        throw std::invalid_argument("неизвестный ключ " + key);
    }
}

// Every configuration error names the file and line. [[noreturn]] lets callers such as the lambdas
// in Parse end a branch with it.
[[noreturn]] void FailAt(const std::string& fileName, int line, const std::string& why) {
    throw EOAuthConfigError(fileName + ", строка " + std::to_string(line) + ": " + why);
}

} // namespace

// Hosts are stored lowercased by ApplyKey, so lowering the asked host makes "Mail.Example" match
// "mail.example".
bool TOAuthProvider::Serves(std::string_view host) const {
    const std::string lower = Lower(host);
    return std::find(Hosts.begin(), Hosts.end(), lower) != Hosts.end();
}

// given_ runs parallel to providers_: entry i lists, in order of appearance, the keys written in
// section i. sectionLines holds each section's line number for the duplicate-name message.
TOAuthProviders TOAuthProviders::Parse(std::string_view text, const std::string& fileName) {
    TOAuthProviders result;
    std::vector<int> sectionLines;
    TIniReading reading;
    reading.MaxLineLength = MaxProvidersLineLength;
    reading.KnownKey = Known;
    reading.Fail = [&fileName](int number, const std::string& why) { FailAt(fileName, number, why); };
    reading.OnLine = [&](const TIniLine& line) {
        if (line.Section) {
            if (line.Name.empty())
                FailAt(fileName, line.Number, "пустое имя поставщика");
            // A second section with the same name fails and names the line of the first.
            for (size_t i = 0; i < result.providers_.size(); ++i)
                if (result.providers_[i].Name == line.Name)
                    FailAt(fileName, line.Number,
                           "поставщик [" + line.Name + "] уже описан в строке " +
                               std::to_string(sectionLines[i]));
            TOAuthProvider& provider = result.providers_.emplace_back();
            provider.Name = line.Name;
            provider.Where = fileName + ", строка " + std::to_string(line.Number);
            result.given_.emplace_back();
            sectionLines.push_back(line.Number);
            return;
        }
        try {
            // A key repeated in one section overwrites the earlier value and is listed twice in
            // given_.
            ApplyKey(result.providers_.back(), line.Name, line.Value);
        } catch (const std::invalid_argument& e) {
            FailAt(fileName, line.Number, e.what());
        }
        result.given_.back().emplace_back(line.Name);
    };
    ReadIniText(text, reading);
    return result;
}

// A user provider with a new name is appended whole. One with a shipped name gets only the fields
// the user wrote, so the shipped values of the other keys stay.
void TOAuthProviders::Overlay(const TOAuthProviders& user) {
    for (size_t u = 0; u < user.providers_.size(); ++u) {
        const TOAuthProvider& theirs = user.providers_[u];
        const auto same = std::find_if(providers_.begin(), providers_.end(),
                                       [&](const TOAuthProvider& p) { return p.Name == theirs.Name; });
        if (same == providers_.end()) {
            providers_.push_back(theirs);
            given_.push_back(user.given_[u]);
            continue;
        }
        std::vector<std::string>& given = given_[static_cast<size_t>(same - providers_.begin())];
        // The values were checked when the user's file was read: copying the
        // fields the user gives is all there is to do.
        for (const std::string& key : user.given_[u]) {
            if (key == "auth-url")
                same->AuthUrl = theirs.AuthUrl;
            else if (key == "token-url")
                same->TokenUrl = theirs.TokenUrl;
            else if (key == "device-url")
                same->DeviceUrl = theirs.DeviceUrl;
            else if (key == "scope")
                same->Scope = theirs.Scope;
            else if (key == "client-id")
                same->ClientId = theirs.ClientId;
            else if (key == "client-secret")
                same->ClientSecret = theirs.ClientSecret;
            else if (key == "hosts")
                same->Hosts = theirs.Hosts;
            else if (key == "mechanism")
                same->Mechanism = theirs.Mechanism;
            // Keeps the merged key list free of duplicates, whatever order the user gave the keys
            // in.
            if (std::find(given.begin(), given.end(), key) == given.end())
                given.push_back(key);
        }
        // Where points to the user's section, so messages about this provider name the user's
        // file.
        same->Where = theirs.Where;
    }
}

void TOAuthProviders::CheckComplete() const {
    for (size_t i = 0; i < providers_.size(); ++i)
        for (const std::string_view key : neededKeys)
            if (std::find(given_[i].begin(), given_[i].end(), key) == given_[i].end())
                throw EOAuthConfigError(providers_[i].Where + ": поставщику [" + providers_[i].Name +
                                        "] нужен ключ " + std::string(key));
}

TOAuthProviders TOAuthProviders::Load(const std::string& shippedFile, const std::string& userFile) {
    std::string shippedText;
    try {
        shippedText = ReadWholeFile(shippedFile);
    } catch (const Exception& e) {
        throw EOAuthConfigError("Не прочитать файл поставщиков OAuth2: " + e.Message());
    }
    // The shipped file is read whole and then checked against the limit. The user file's limit is
    // passed to ReadPrivateFile.
    if (shippedText.size() > MaxProvidersFileSize)
        throw EOAuthConfigError("файл поставщиков OAuth2 " + shippedFile + " больше " +
                                std::to_string(MaxProvidersFileSize / 1024) + " КиБ");
    TOAuthProviders providers = Parse(shippedText, shippedFile);
    std::optional<std::string> userText;
    try {
        userText =
            ReadPrivateFile(userFile, MaxProvidersFileSize,
                            {"файл поставщиков OAuth2", "по его адресам программа отправляет ваш вход"});
    } catch (const std::invalid_argument& e) {
        throw EOAuthConfigError(e.what());
    }
    // When ReadPrivateFile gives no text, only the shipped providers stand.
    if (userText)
        providers.Overlay(Parse(*userText, userFile));
    // Checked after the overlay, so a partial user section may complete a shipped one. A provider
    // found only in the user file must give all four needed keys.
    providers.CheckComplete();
    // Recorded so that RequireClientId's messages can tell the user which file to edit.
    providers.userFile_ = userFile;
    return providers;
}

TOAuthProviders TOAuthProviders::LoadDefault() {
    std::string userFile;
    try {
        userFile = UserProvidersFile();
    } catch (const std::invalid_argument& e) {
        throw EOAuthConfigError(e.what());
    }
    return Load(ShippedProvidersFile(), userFile);
}

// Parse and Overlay keep names unique, so there is at most one match. The pointer refers into
// providers_.
const TOAuthProvider* TOAuthProviders::Find(std::string_view name) const {
    for (const TOAuthProvider& provider : providers_)
        if (provider.Name == name)
            return &provider;
    return nullptr;
}

// The first provider serving the host wins: shipped ones in file order, then those the user added.
const TOAuthProvider* TOAuthProviders::ForHost(std::string_view host) const {
    for (const TOAuthProvider& provider : providers_)
        if (provider.Serves(host))
            return &provider;
    return nullptr;
}

const TOAuthProvider& TOAuthProviders::RequireClientId(std::string_view name) const {
    const TOAuthProvider* provider = Find(name);
    if (provider == nullptr) {
        std::string names;
        for (const TOAuthProvider& p : providers_)
            names += (names.empty() ? "" : ", ") + p.Name;
        throw EOAuthConfigError("Нет поставщика OAuth2 " + std::string(name) +
                                (names.empty() ? "" : " (есть: " + names + ")") + "; его можно описать в " +
                                userFile_);
    }
    if (provider->ClientId.empty())
        throw EOAuthConfigError("Для входа через " + provider->Name + " нужен client-id: впишите его в " +
                                userFile_ + ", раздел [" + provider->Name + "], ключ client-id");
    return *provider;
}

std::string ShippedProvidersFile() {
    const std::string dir = ExecutableDir();
    std::string beside = dir + "/oauth2.conf";
    // A file next to the executable is preferred. Otherwise the path is share/varnok/oauth2.conf
    // under the directory ExtractFileDir gives for the executable's directory.
    if (FileExists(beside))
        return beside;
    return ExtractFileDir(dir) + "/share/varnok/oauth2.conf";
}

std::string UserProvidersFile() {
    return UserConfigDir() + "/varnok/oauth2.conf";
}

} // namespace varnok
