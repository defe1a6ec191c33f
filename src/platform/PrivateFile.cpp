// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/PrivateFile.h"

#include "platform/FileUtils.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok {

namespace {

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

std::optional<std::string> ReadPrivateFile(const std::string& path, size_t maxSize,
                                           const TPrivateFileWords& words) {
    const std::string& what = words.What;
    // "не могу <action> <what> <path>: <the system's reason>".
    const auto failure = [&](const char* action, int error) {
        std::string text = action;
        text += ' ';
        text += what;
        text += ' ';
        text += path;
        text += ": ";
        text += SystemErrorText(error);
        return std::invalid_argument(text);
    };
    // Not blocking on a FIFO in the file's place: it is refused below.
    const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw failure("не могу открыть", errno);
    }
    struct stat file {};
    if (::fstat(fd.Get(), &file) != 0)
        throw failure("не могу прочитать", errno);
    if (!S_ISREG(file.st_mode))
        throw std::invalid_argument(what + " " + path + " - не обычный файл");

    // The folders checked are those of the file opened: its real path must
    // still lead to it.
    char resolved[PATH_MAX];
    struct stat again {};
    if (::realpath(path.c_str(), resolved) == nullptr || ::stat(resolved, &again) != 0 ||
        again.st_dev != file.st_dev || again.st_ino != file.st_ino)
        throw std::invalid_argument(what + " " + path + " подменили, пока он открывался");
    const std::string real = resolved;
    if (const std::string why = WrittenByOthers(real, file); !why.empty())
        throw std::invalid_argument(what + " " + path + (real != path ? " (" + real + ")" : "") +
                                    " не читается: " + why + ", а " + words.Stake);

    std::string text;
    char buf[65536];
    while (text.size() <= maxSize) {
        const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw failure("не могу прочитать", errno);
        }
        text.append(buf, static_cast<size_t>(n));
    }
    if (text.size() > maxSize)
        throw std::invalid_argument(what + " " + path + " больше " + std::to_string(maxSize / 1024) + " КиБ");
    return text;
}

std::string UserConfigDir() {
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
    return config == "/" ? "" : config;
}

} // namespace varnok
