// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/AccountsFile.h"

#include "platform/PrivateFile.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>

namespace varnok {

namespace {

// The keys that take their command-line option's value.
constexpr std::string_view optionKeys[] = {"host",     "port",      "user",      "tls",
                                           "auth",     "mail-dir",  "keep-days", "password-command",
                                           "provider", "token-file"};

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool ParseYesNo(const std::string& key, std::string_view value) {
    std::string word(value);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    if (word == "yes" || word == "true" || word == "1")
        return true;
    if (word == "no" || word == "false" || word == "0")
        return false;
    throw std::invalid_argument("ключу " + key + " нужно yes или no: " + std::string(value));
}

// Sets `key` of the account, or raises std::invalid_argument with why not.
void ApplyKey(TAccount& account, const std::string& key, std::string_view value) {
    if (key == "headers") {
        account.Options.SaveHeaders = ParseYesNo(key, value);
    } else if (key == "original") {
        account.Options.SaveOriginal = ParseYesNo(key, value);
    } else if (key == "utf8") {
        account.Options.SaveUtf8 = ParseYesNo(key, value);
    } else if (std::find(std::begin(optionKeys), std::end(optionKeys), key) != std::end(optionKeys)) {
        SetCliOption(account.Options, "--" + key, std::string(value));
    } else if (key == "password" || key == "pass") {
        throw std::invalid_argument("неизвестный ключ " + key +
                                    ": пароль в файле не хранится, задайте password-command");
    } else {
        throw std::invalid_argument("неизвестный ключ " + key);
    }
}

[[noreturn]] void FailAt(const std::string& fileName, int line, const std::string& why) {
    throw std::invalid_argument(fileName + ", строка " + std::to_string(line) + ": " + why);
}

} // namespace

bool TAccount::Gives(std::string_view key) const {
    return std::find(Keys.begin(), Keys.end(), key) != Keys.end();
}

std::vector<TAccount> ParseAccounts(std::string_view text, const std::string& fileName) {
    std::vector<TAccount> accounts;
    std::map<std::string, int, std::less<>> keyLines; // of the section being read
    int number = 0;
    for (size_t pos = 0; pos < text.size();) {
        const size_t lf = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        ++number;
        const auto fail = [&](const std::string& why) { FailAt(fileName, number, why); };
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > MaxAccountsLineLength)
            fail("строка длиннее " + std::to_string(MaxAccountsLineLength) + " байт");
        line = Trim(line);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;

        if (line.front() == '[') {
            if (line.back() != ']')
                fail("нет \"]\" в конце строки раздела");
            const std::string name(Trim(line.substr(1, line.size() - 2)));
            if (name.empty())
                fail("пустое имя учетной записи");
            for (const TAccount& earlier : accounts)
                if (earlier.Name == name)
                    fail("учетная запись [" + name + "] уже описана в строке " +
                         std::to_string(earlier.Line));
            TAccount& account = accounts.emplace_back();
            account.Name = name;
            account.Line = number;
            keyLines.clear();
            continue;
        }

        const size_t eq = line.find('=');
        const std::string key(Trim(line.substr(0, eq == std::string_view::npos ? 0 : eq)));
        if (eq == std::string_view::npos || key.empty())
            fail("строка - не раздел [ИМЯ] и не ключ = значение");
        const std::string_view value = Trim(line.substr(eq + 1));
        if (accounts.empty())
            fail("ключ " + key + " до первого раздела [ИМЯ]");
        if (const auto earlier = keyLines.find(key); earlier != keyLines.end())
            fail("ключ " + key + " уже задан в строке " + std::to_string(earlier->second));
        if (value.empty())
            fail("ключу " + key + " нужно значение");
        try {
            ApplyKey(accounts.back(), key, value);
        } catch (const std::invalid_argument& e) {
            fail(e.what());
        }
        accounts.back().Keys.push_back(key);
        keyLines.emplace(key, number);
    }
    return accounts;
}

std::string AccountsFilePath() {
    return UserConfigDir() + "/varnok/accounts";
}

std::string ReadAccountsFile(const std::string& path) {
    std::optional<std::string> text =
        ReadPrivateFile(path, MaxAccountsFileSize,
                        {"файл учетных записей", "его password-command выполняется от вашего имени"});
    if (!text)
        throw std::invalid_argument("нет файла учетных записей " + path);
    return std::move(*text);
}

TAccount LoadAccount(const std::string& name) {
    const std::string path = AccountsFilePath();
    std::vector<TAccount> accounts = ParseAccounts(ReadAccountsFile(path), path);
    std::string names;
    for (TAccount& account : accounts) {
        if (account.Name == name)
            return std::move(account);
        names += (names.empty() ? "" : ", ") + account.Name;
    }
    throw std::invalid_argument(path + ": нет учетной записи [" + name + "]" +
                                (names.empty() ? "" : " (есть: " + names + ")"));
}

} // namespace varnok
