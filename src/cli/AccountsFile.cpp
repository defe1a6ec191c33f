// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/AccountsFile.h"

#include "platform/FileUtils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok {

namespace {

// The keys that take their command-line option's value.
constexpr std::string_view optionKeys[] = {"host", "port",     "user",      "tls",
                                           "auth", "mail-dir", "keep-days", "password-command"};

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

class TFd {
  public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Why others may have written what the real path `real` leads to; empty
// when no one but the user (or root) can have.
std::string WrittenByOthers(const std::string& real, const struct stat& file) {
    const uid_t user = ::geteuid();
    if (file.st_uid != user)
        return "он принадлежит другому пользователю (uid " + std::to_string(file.st_uid) + ")";
    if ((file.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "его могут изменять другие пользователи (права " + ModeText(file.st_mode) + ")";
    // Whoever may rename or replace entries of a folder on the way may put
    // another file in this one's place. The file's own folder must be the
    // user's alone; one further up may be sticky and writable by all (/tmp),
    // as others cannot move what is not theirs out of it, and what lies below
    // it on the way is the user's or root's by this same check.
    bool ownFolder = true;
    for (std::string dir = ParentOf(real); dir != "/"; dir = ParentOf(dir), ownFolder = false) {
        struct stat st {};
        if (::lstat(dir.c_str(), &st) != 0)
            return "папку " + dir + " не проверить: " + SystemErrorText(errno);
        if (st.st_uid != user && st.st_uid != 0)
            return "папка " + dir + " принадлежит другому пользователю (uid " + std::to_string(st.st_uid) +
                   ")";
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (othersWrite && (ownFolder || (st.st_mode & S_ISVTX) == 0))
            return "папку " + dir + " могут изменять другие пользователи (права " + ModeText(st.st_mode) +
                   ")";
    }
    return {};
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
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') {
            const passwd* entry = ::getpwuid(::geteuid());
            home = entry != nullptr ? entry->pw_dir : nullptr;
        }
        if (home == nullptr || *home == '\0')
            throw std::invalid_argument("не найти папку настроек: не заданы ни XDG_CONFIG_HOME, ни HOME");
        config = std::string(home) + "/.config";
    }
    while (config.size() > 1 && config.back() == '/')
        config.pop_back();
    return (config == "/" ? "" : config) + "/varnok/accounts";
}

std::string ReadAccountsFile(const std::string& path) {
    // Not blocking on a FIFO in the file's place: it is refused below.
    const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) {
        if (errno == ENOENT)
            throw std::invalid_argument("нет файла учетных записей " + path);
        throw std::invalid_argument("не могу открыть файл учетных записей " + path + ": " +
                                    SystemErrorText(errno));
    }
    struct stat file {};
    if (::fstat(fd.Get(), &file) != 0)
        throw std::invalid_argument("не могу прочитать файл учетных записей " + path + ": " +
                                    SystemErrorText(errno));
    if (!S_ISREG(file.st_mode))
        throw std::invalid_argument("файл учетных записей " + path + " - не обычный файл");

    // The folders checked are those of the file opened: its real path must
    // still lead to it.
    char resolved[PATH_MAX];
    struct stat again {};
    if (::realpath(path.c_str(), resolved) == nullptr || ::stat(resolved, &again) != 0 ||
        again.st_dev != file.st_dev || again.st_ino != file.st_ino)
        throw std::invalid_argument("файл учетных записей " + path + " подменили, пока он открывался");
    const std::string real = resolved;
    if (const std::string why = WrittenByOthers(real, file); !why.empty())
        throw std::invalid_argument("файл учетных записей " + path + (real != path ? " (" + real + ")" : "") +
                                    " не читается: " + why + ", а его password-command выполняется от " +
                                    "вашего имени");

    std::string text;
    char buf[65536];
    while (text.size() <= MaxAccountsFileSize) {
        const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::invalid_argument("не могу прочитать файл учетных записей " + path + ": " +
                                        SystemErrorText(errno));
        }
        text.append(buf, static_cast<size_t>(n));
    }
    if (text.size() > MaxAccountsFileSize)
        throw std::invalid_argument("файл учетных записей " + path + " больше " +
                                    std::to_string(MaxAccountsFileSize / 1024) + " КиБ");
    return text;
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
