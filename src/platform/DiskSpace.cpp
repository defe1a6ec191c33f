// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/DiskSpace.h"

#include <sys/statvfs.h>

#include <cstdlib>

namespace varnok {

int64_t FreeBytes(const std::string& path) {
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0)
        return -1;
    // f_bavail counts blocks free to unprivileged users, in units of f_frsize. Their product is
    // bytes: 1000 blocks of 4096 give 4096000.
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

std::string TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR is treated as unset.
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

} // namespace varnok
