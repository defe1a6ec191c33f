// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/FileUtils.h"

#include "platform/DiskSpace.h"
#include "platform/Exceptions.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok {

namespace {

// Closes a descriptor on every path out of a function.
class FdGuard {
  public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string FileErrorText(TFileAction action, const std::string& fileName, const std::string& reason) {
    const char* what = "";
    switch (action) {
    case TFileAction::Open:
        what = "Не могу открыть файл";
        break;
    case TFileAction::Create:
        what = "Не могу создать файл";
        break;
    case TFileAction::Read:
        what = "Не могу прочитать файл";
        break;
    case TFileAction::Write:
        what = "Не могу записать файл";
        break;
    case TFileAction::Examine:
        what = "Не могу узнать размер файла";
        break;
    case TFileAction::Seek:
        what = "Не могу перейти к месту в файле";
        break;
    }
    return std::string(what) + " \"" + fileName + "\". " + reason;
}

std::string SystemErrorText(int errorNumber) {
    char buf[256];
    // GNU strerror_r returns the text, which may or may not be in buf.
    return std::string(strerror_r(errorNumber, buf, sizeof buf));
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EntryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool CreateDir(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

bool DeleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

std::string ReadWholeFile(const std::string& path) {
    FdGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw EFOpenError(path, SystemErrorText(errno));
    std::string content;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError(TFileAction::Read, path, SystemErrorText(errno));
        }
        if (n == 0)
            break;
        content.append(buf, static_cast<size_t>(n));
    }
    return content;
}

void WriteWholeFile(const std::string& path, const std::string& content) {
    FdGuard fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        throw EFCreateError(path, SystemErrorText(errno));
    if (!WriteAll(fd.get(), content.data(), content.size()))
        throw EInOutError(TFileAction::Write, path, SystemErrorText(errno));
    if (::close(fd.release()) != 0)
        throw EInOutError(TFileAction::Write, path, SystemErrorText(errno));
}

bool CopyFileNoReplace(const std::string& source, const std::string& target) {
    FdGuard in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return false;
    if (::access(target.c_str(), F_OK) == 0) {
        errno = EEXIST;
        return false;
    }
    // The copy is made under a hidden name beside the target and takes the
    // target's name only when whole: a full disk or a kill half way leaves
    // nothing that would pass for the file.
    std::string hidden;
    int created = -1;
    try {
        created = CreateSiblingFile(target, hidden);
    } catch (const EFCreateError&) {
        return false;
    }
    FdGuard out(created);
    char buf[65536];
    int err = 0;
    for (;;) {
        ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n > 0 && !WriteAll(out.get(), buf, static_cast<size_t>(n)))) {
            err = errno;
            break;
        }
        if (n == 0)
            break;
    }
    if (::close(out.release()) != 0 && err == 0)
        err = errno;
    if (err == 0 && !RenameNoReplace(hidden, target))
        err = errno;
    if (err != 0) {
        ::unlink(hidden.c_str());
        errno = err;
        return false;
    }
    return true;
}

namespace {

// The path an unnamed file is reached by (TOwnedFile::Unnamed).
bool IsUnnamedFilePath(const char* path) {
    return std::strncmp(path, "/proc/self/fd/", 14) == 0;
}

int SystemRenameNoReplace(const char* source, const char* target) {
    // An unnamed file gets its first name; link, like the rename, refuses
    // an existing target and another file system (EXDEV).
    if (IsUnnamedFilePath(source))
        return ::linkat(AT_FDCWD, source, AT_FDCWD, target, AT_SYMLINK_FOLLOW);
    if (::renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // File systems without RENAME_NOREPLACE: link refuses an existing target.
    if (::link(source, target) != 0)
        return -1;
    if (::unlink(source) != 0) {
        // Two names for one file is no rename: take the new one back.
        const int err = errno;
        ::unlink(target);
        errno = err;
        return -1;
    }
    return 0;
}

std::atomic<TRenameNoReplaceCall> renameNoReplaceCall{&SystemRenameNoReplace};

} // namespace

bool RenameNoReplace(const std::string& source, const std::string& target) {
    return SystemRenameNoReplace(source.c_str(), target.c_str()) == 0;
}

TRenameNoReplaceCall SetRenameNoReplaceCall(TRenameNoReplaceCall call) {
    return renameNoReplaceCall.exchange(call != nullptr ? call : &SystemRenameNoReplace);
}

unsigned NewFileMode() {
    // The umask can only be read by setting it, which would race with files
    // other threads create; the kernel shows it in the process's status.
    mode_t mask = 0;
    bool known = false;
    FdGuard fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (fd.get() >= 0) {
        char text[4096];
        ssize_t n;
        do
            n = ::read(fd.get(), text, sizeof text - 1);
        while (n < 0 && errno == EINTR);
        if (n > 0) {
            text[n] = '\0';
            if (const char* line = std::strstr(text, "\nUmask:")) {
                char* end = nullptr;
                const unsigned long value = std::strtoul(line + 8, &end, 8);
                known = end != line + 8;
                mask = static_cast<mode_t>(value & 0777);
            }
        }
    }
    if (!known) {
        // Set for a moment: 022 is what other threads most likely meet anyway.
        mask = ::umask(022);
        ::umask(mask);
    }
    return 0666 & ~mask;
}

TMoveOutcome MoveFileNoReplace(const std::string& source, const std::string& target) {
    // Held open across the rename, so that the mode goes to the file that
    // moved, wherever the names lead meanwhile.
    // An unnamed file's path is the link /proc keeps to our own descriptor.
    const int noFollow = IsUnnamedFilePath(source.c_str()) ? 0 : O_NOFOLLOW;
    FdGuard fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC | noFollow));
    if (fd.get() < 0)
        return TMoveOutcome::Failed;
    TMoveOutcome outcome = TMoveOutcome::Moved;
    int err = 0;
    if (renameNoReplaceCall.load()(source.c_str(), target.c_str()) != 0) {
        err = errno;
        outcome = err == EEXIST  ? TMoveOutcome::TargetExists
                  : err == EXDEV ? TMoveOutcome::OtherFileSystem
                                 : TMoveOutcome::Failed;
    } else {
        // A mode that cannot be set leaves the stored file private (0600),
        // which loses nothing of it.
        (void)::fchmod(fd.get(), static_cast<mode_t>(NewFileMode()));
    }
    ::close(fd.release());
    errno = err;
    return outcome;
}

std::string ReadFileHead(const std::string& path, size_t count) {
    FdGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw EFOpenError(path, SystemErrorText(errno));
    std::string head(count, '\0');
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd.get(), head.data() + got, count - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EFOpenError(path, SystemErrorText(errno));
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    head.resize(got);
    return head;
}

bool SetCurrentDir(const std::string& path) {
    return ::chdir(path.c_str()) == 0;
}

int OpenUniqueTempFile(std::string& path, const std::string& prefix) {
    std::string pattern = TemporaryFolder() + "/" + prefix + "XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw EFCreateError(pattern, SystemErrorText(errno));
    path = std::move(pattern);
    return fd;
}

int OpenUnnamedTempFile() {
    const std::string folder = TemporaryFolder();
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // File systems (and kernels) without unnamed files say so in one of these.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
        return -1;
    throw EFCreateError(folder + "/", SystemErrorText(errno));
}

std::string CreateUniqueTempFile(const std::string& prefix) {
    std::string path;
    ::close(OpenUniqueTempFile(path, prefix));
    return path;
}

std::string ExtractFileDir(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string ExecutableDir() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    return ExtractFileDir(std::string(buf, static_cast<size_t>(n)));
}

int CreateSiblingFile(const std::string& path, std::string& temporary) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    static std::atomic<unsigned> counter{0};
    int openError = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder;
        temporary.append(".").append(name).append(".new").append(std::to_string(::getpid()));
        temporary.append("-").append(std::to_string(counter++));
        // O_EXCL: never a file someone else made; the mode obeys the umask.
        const int created = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (created >= 0)
            return created;
        openError = errno;
        if (openError != EEXIST)
            break;
    }
    const std::string reason = SystemErrorText(openError);
    errno = openError;
    throw EFCreateError(path, reason);
}

void ReplaceWholeFile(const std::string& path, const std::string& content) {
    // Through a symbolic link the file it names is replaced, and the link stays.
    std::string target = path;
    struct stat linkStat {};
    if (::lstat(path.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr)
            target = resolved;
    }
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    // A rename would replace a read-only file, which writing it in place never did.
    if (existed && ::access(target.c_str(), W_OK) != 0)
        throw EFCreateError(path, SystemErrorText(errno));

    // The new file waits under a hidden name beside the old one: the rename
    // must stay within one file system to be atomic.
    std::string temporary;
    int created = -1;
    try {
        created = CreateSiblingFile(target, temporary);
    } catch (const EFCreateError&) {
        // Named as the caller named it, through a link too.
        throw EFCreateError(path, SystemErrorText(errno));
    }
    FdGuard fd(created);
    if (existed)
        (void)::fchmod(fd.get(), old.st_mode & 07777);

    // Flushed to the disk before the rename, so that after a crash the name
    // holds either the old content or the whole new one.
    int writeError = 0;
    if (!WriteAll(fd.get(), content.data(), content.size()) || ::fsync(fd.get()) != 0)
        writeError = errno;
    if (::close(fd.release()) != 0 && writeError == 0)
        writeError = errno;
    if (writeError != 0) {
        ::unlink(temporary.c_str());
        throw EInOutError(TFileAction::Write, path, SystemErrorText(writeError));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        throw EFCreateError(path, SystemErrorText(renameError));
    }
}

std::string FlushFileSystem(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return SystemErrorText(errno);
    // syncfs reports a failed write-back of the file system (Linux 5.8 on):
    // what a full or failing disk did to files written earlier shows here.
    const int result = syncfs(fd);
    const int error = errno;
    close(fd);
    return result == 0 ? std::string() : SystemErrorText(error);
}

} // namespace varnok
