// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/connect/TokenFile.h"

#include "platform/PrivateFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok {
namespace {

// These words are handed to ReadPrivateFile on each read.
const TPrivateFileWords Words{"файл токенов", "токены в нем дают доступ к вашей почте"};

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
    // Every failure here is an EOAuthError whose text starts with the path.
    throw EOAuthError("Файл токенов " + path + ": " + reason);
}

// A key or token that could not be read back as one field of one line.
bool FitsALine(const std::string& text) {
    // A tab, CR, LF or NUL would break the line format on reading back. Empty text is refused too,
    // since Read rejects an empty field.
    for (const char c : text)
        if (c == '\t' || c == '\n' || c == '\r' || c == '\0')
            return false;
    return !text.empty();
}

} // namespace

std::map<std::string, std::string> TTokenFile::Read() const {
    struct stat st {};
    // A missing file means no tokens, not an error. Any other stat failure raises with the errno
    // text.
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return {};
        Fail(path_, std::strerror(errno));
    }
    // Others reading it could use the tokens as well as the user.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        Fail(path_, "его могут читать или изменять другие пользователи; выполните chmod 600 " + path_);
    std::optional<std::string> text;
    try {
        // Its invalid_argument becomes EOAuthError, so callers catch a single type.
        text = ReadPrivateFile(path_, MaxTokenFileSize, Words);
    } catch (const std::invalid_argument& e) {
        throw EOAuthError(e.what());
    }
    std::map<std::string, std::string> tokens;
    if (!text)
        return tokens;
    size_t start = 0;
    int line = 0;
    while (start < text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos)
            end = text->size();
        const std::string row = text->substr(start, end - start);
        start = end + 1;
        // Comment and blank lines are counted too, so the message names the file's real line.
        ++line;
        if (row.empty() || row[0] == '#')
            continue;
        const size_t tab = row.find('\t');
        // The tab must be neither first nor last: "a\t" is refused. Tabs after the first one stay
        // in the token.
        if (tab == std::string::npos || tab == 0 || tab + 1 == row.size())
            Fail(path_, "строка " + std::to_string(line) + " не вида \"учетная запись<TAB>токен\"");
        // With a duplicate key, the later line wins.
        tokens[row.substr(0, tab)] = row.substr(tab + 1);
    }
    return tokens;
}

void TTokenFile::Write(const std::map<std::string, std::string>& tokens) const {
    // The heading starts with '#', so Read skips it.
    std::string text = "# Токены обновления OAuth2 программы Varnok: учетная запись<TAB>токен\n";
    for (const auto& [account, token] : tokens)
        text.append(account).append("\t").append(token).append("\n");
    // The size is checked before a temporary file exists.
    if (text.size() > MaxTokenFileSize)
        Fail(path_, "больше " + std::to_string(MaxTokenFileSize) + " байт");
    std::string temp = path_ + ".XXXXXX";
    // mkstemp makes the file 0600 whatever the umask.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        Fail(path_, std::string("не удалось создать рядом временный файл: ") + std::strerror(errno));
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // Writes interrupted by a signal are retried. A return of 0 counts as failure, which ends
        // the loop.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    // errno is saved before fsync and close can overwrite it.
    const int savedErrno = errno;
    ok = ok && ::fsync(fd) == 0;
    // close runs even after a failure, so the descriptor is never leaked.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path_.c_str()) != 0) {
        const std::string reason = std::strerror(ok ? errno : savedErrno);
        ::unlink(temp.c_str());
        Fail(path_, "не записан: " + reason);
    }
}

std::optional<std::string> TTokenFile::Load(const std::string& account) {
    // Each call reads the whole file without caching, so a write by another process is seen at
    // once.
    const auto tokens = Read();
    const auto it = tokens.find(account);
    if (it == tokens.end())
        return std::nullopt;
    return it->second;
}

void TTokenFile::Save(const std::string& account, const std::string& token) {
    // Bad input is refused before any read or write.
    if (!FitsALine(account))
        Fail(path_, "имя учетной записи с табуляцией или переводом строки не хранится");
    if (!FitsALine(token) || token.size() > MaxRefreshTokenLength)
        Fail(path_, "токен обновления не годится для хранения (пустой, длиннее " +
                        std::to_string(MaxRefreshTokenLength) + " байт или с управляющими символами)");
    // Read, change one entry, write the whole map: the other accounts' tokens stay as they were.
    auto tokens = Read();
    tokens[account] = token;
    Write(tokens);
}

void TTokenFile::Remove(const std::string& account) {
    auto tokens = Read();
    // Nothing is written when the account had no entry. A missing file is not created.
    if (tokens.erase(account) != 0)
        Write(tokens);
}

} // namespace varnok
