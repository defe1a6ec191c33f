// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A file the program made for itself (a temporary file), deleted together
// with whatever owns it.

#include "platform/FileUtils.h"

#include <string>
#include <utility>

namespace varnok {

class TOwnedFile {
  public:
    TOwnedFile() = default;
    explicit TOwnedFile(std::string path) : path_(std::move(path)) {}
    ~TOwnedFile() { Reset(); }
    TOwnedFile(TOwnedFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    TOwnedFile& operator=(TOwnedFile&& other) noexcept {
        if (this != &other) {
            Reset();
            path_ = std::exchange(other.path_, {});
        }
        return *this;
    }
    TOwnedFile(const TOwnedFile&) = delete;
    TOwnedFile& operator=(const TOwnedFile&) = delete;

    // Empty when there is no file.
    const std::string& Path() const { return path_; }
    // Deletes the file now.
    void Reset() {
        if (!path_.empty())
            DeleteFile(path_);
        path_.clear();
    }
    // Hands the file over: it is no longer deleted from here.
    [[nodiscard]] std::string Release() { return std::exchange(path_, {}); }

  private:
    std::string path_;
};

} // namespace varnok
