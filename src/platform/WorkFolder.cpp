// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/WorkFolder.h"

#include "platform/Exceptions.h"
#include "platform/FileUtils.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace varnok {

namespace {

constexpr std::string_view WorkPrefix = ".varnok-";

} // namespace

std::string CreateWorkFolder(const std::string& parent) {
    // One counter for all calls of the process; being atomic, two threads creating at once still
    // get different numbers, while the process id in the name keeps other processes apart.
    static std::atomic<unsigned> counter{0};
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(WorkPrefix);
        name.append(std::to_string(::getpid())).append("-").append(std::to_string(counter++));
        std::string path = parent;
        path.append("/").append(name);
        // mkdir either makes the folder or fails with EEXIST, so two callers never get the same
        // name; only EEXIST tries the next counter, up to 100 times, and any other error ends the
        // loop with its errno.
        if (::mkdir(path.c_str(), 0777) == 0)
            return name;
        error = errno;
        if (error != EEXIST)
            break;
    }
    throw EInOutError("Не могу создать папку в \"" + parent + "\". " + SystemErrorText(error));
}

long WorkFolderOwner(std::string_view name) {
    if (name.substr(0, WorkPrefix.size()) != WorkPrefix)
        return 0;
    name.remove_prefix(WorkPrefix.size());
    long pid = 0;
    size_t digits = 0;
    // At most ten digits are read: ".varnok-1234-7" gives 1234, while ".varnok-1234-",
    // ".varnok-12a-3" or an eleventh digit fall through to 0.
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && digits < 10)
        pid = pid * 10 + (name[digits++] - '0');
    if (digits == 0 || digits == name.size() || name[digits] != '-')
        return 0;
    const std::string_view counter = name.substr(digits + 1);
    if (counter.empty() || counter.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    return pid;
}

bool ProcessRuns(long pid) {
    if (pid <= 0)
        return false;
    // Signal 0 is never delivered, only checked; EPERM means the process exists under another
    // user, so it counts as running.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int RemoveAbandonedWorkFolders(const std::string& parent) {
    std::error_code error;
    std::filesystem::directory_iterator entries(parent, error);
    if (error)
        return 0;
    int removed = 0;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::directory_entry& entry = *entries;
        const long owner = WorkFolderOwner(entry.path().filename().native());
        // Folders of this process and of any running one stay, including one whose id a new
        // process has taken since.
        if (owner == 0 || owner == ::getpid() || ProcessRuns(owner))
            continue;
        // Never through a link: only a real folder of this name is ours.
        if (entry.is_symlink(error) || !entry.is_directory(error))
            continue;
        if (RemoveTree(entry.path().native()))
            ++removed;
    }
    return removed;
}

bool RenameFolderNoReplace(const std::string& source, const std::string& target) {
    // RENAME_NOREPLACE makes the check and the rename one step; EINVAL or ENOSYS mean the file
    // system or kernel lacks it, any other errno is the real failure.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE; a folder cannot be linked, so
    // the name is looked at first (a plain rename would replace an empty
    // folder made in between, which holds nothing to lose).
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.c_str(), target.c_str()) == 0;
}

bool RemoveTree(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return !error;
}

} // namespace varnok
