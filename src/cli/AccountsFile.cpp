// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/AccountsFile.h"

#include "platform/IniText.h"
#include "platform/PrivateFile.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

namespace varnok {

namespace {

// The keys that take their command-line option's value.
constexpr std::string_view optionKeys[] = {"host",     "port",      "user",      "tls",
                                           "auth",     "mail-dir",  "keep-days", "password-command",
                                           "provider", "token-file"};

// Matching ignores case, so "Yes", "TRUE" and "1" all give true. Anything else, the empty string
// included, raises with the key named, and the caller adds the line number.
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
    // The three yes/no keys set flags directly. Every key in optionKeys goes through SetCliOption
    // as "--key", so "port = 99999" fails with the same message as --port 99999 on the command
    // line.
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

// Linear search over the keys the section gave. ParseCliOptions uses it to tell whether host, user
// or mail-dir came from the file rather than from TCliOptions' defaults.
bool TAccount::Gives(std::string_view key) const {
    return std::find(Keys.begin(), Keys.end(), key) != Keys.end();
}

std::vector<TAccount> ParseAccounts(std::string_view text, const std::string& fileName) {
    std::vector<TAccount> accounts;
    TIniReading reading;
    reading.MaxLineLength = MaxAccountsLineLength;
    // ReadIniText reports its own line-level errors through Fail, so they get the same
    // file-and-line prefix as the errors raised in OnLine.
    reading.Fail = [&fileName](int number, const std::string& why) { FailAt(fileName, number, why); };
    reading.OnLine = [&](const TIniLine& line) {
        if (line.Section) {
            if (line.Name.empty())
                FailAt(fileName, line.Number, "пустое имя учетной записи");
            // Each new section is compared with every earlier one. The message names the line of
            // the first, e.g. "[work] уже описана в строке 3".
            for (const TAccount& earlier : accounts)
                if (earlier.Name == line.Name)
                    FailAt(fileName, line.Number,
                           "учетная запись [" + line.Name + "] уже описана в строке " +
                               std::to_string(earlier.Line));
            TAccount& account = accounts.emplace_back();
            account.Name = line.Name;
            account.Line = line.Number;
            return;
        }
        // An error from ApplyKey carries no position, so it is raised again with the file name and
        // this line's number.
        try {
            ApplyKey(accounts.back(), line.Name, line.Value);
        } catch (const std::invalid_argument& e) {
            FailAt(fileName, line.Number, e.what());
        }
        // The key is recorded only after it applied without error, so Keys lists exactly the keys
        // that took effect, in file order.
        accounts.back().Keys.push_back(line.Name);
    };
    ReadIniText(text, reading);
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
    // The file is read and parsed whole, so an error in any section fails the load even when the
    // wanted section is valid.
    std::vector<TAccount> accounts = ParseAccounts(ReadAccountsFile(path), path);
    std::string names;
    for (TAccount& account : accounts) {
        if (account.Name == name)
            return std::move(account);
        // Collects the names seen for the error message, e.g. "(есть: work, home)". With no
        // sections the parenthesis is left off.
        names += (names.empty() ? "" : ", ") + account.Name;
    }
    throw std::invalid_argument(path + ": нет учетной записи [" + name + "]" +
                                (names.empty() ? "" : " (есть: " + names + ")"));
}

} // namespace varnok
