// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A file the program made for itself (a temporary file), deleted together
// with whatever owns it. An unnamed one (O_TMPFILE) has no name to delete:
// it lives while its descriptor is open, and a program killed before its
// owner goes leaves nothing behind.

#include "platform/FileUtils.h"

#include <atomic>
#include <string>
#include <unistd.h>
#include <utility>

namespace varnok {

class TOwnedFile {
  public:
    TOwnedFile() = default;
    explicit TOwnedFile(std::string path) : path_(std::move(path)) {}
    // Takes over the descriptor of an unnamed file; Path() reaches the file
    // through /proc/self/fd while this owns it.
    static TOwnedFile Unnamed(int fd) {
        TOwnedFile file;
        file.fd_ = fd;
        file.path_ = "/proc/self/fd/" + std::to_string(fd);
        ++unnamedAlive_;
        return file;
    }
    ~TOwnedFile() { Reset(); }
    TOwnedFile(TOwnedFile&& other) noexcept
        : path_(std::exchange(other.path_, {})), fd_(std::exchange(other.fd_, -1)) {}
    TOwnedFile& operator=(TOwnedFile&& other) noexcept {
        if (this != &other) {
            Reset();
            path_ = std::exchange(other.path_, {});
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    TOwnedFile(const TOwnedFile&) = delete;
    TOwnedFile& operator=(const TOwnedFile&) = delete;

    // Empty when there is no file.
    const std::string& Path() const { return path_; }
    [[nodiscard]] bool IsUnnamed() const { return fd_ >= 0; }
    // Unnamed files owned now, each holding a descriptor.
    [[nodiscard]] static int UnnamedAlive() { return unnamedAlive_; }

    // Deletes the file now.
    void Reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            --unnamedAlive_;
        } else if (!path_.empty()) {
            DeleteFile(path_);
        }
        fd_ = -1;
        path_.clear();
    }
    // The file has another name now (it was moved or linked there): nothing
    // is deleted, an unnamed file's descriptor is closed.
    void Forget() {
        if (fd_ >= 0) {
            ::close(fd_);
            --unnamedAlive_;
        }
        fd_ = -1;
        path_.clear();
    }
    // Hands a named file over: it is no longer deleted from here. An
    // unnamed file cannot outlive its owner, so it is handed over by moving
    // the owner instead.
    [[nodiscard]] std::string Release() { return std::exchange(path_, {}); }

  private:
    std::string path_;
    int fd_ = -1;
    static inline std::atomic<int> unnamedAlive_{0};
};

} // namespace varnok
