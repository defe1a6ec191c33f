// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// What the fuzz targets share: the input as text, a failed check that
// libFuzzer keeps as a crash, and a private temporary folder for the targets
// that make files.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace varnok::fuzz {

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A broken property: say which and abort, so libFuzzer saves the input.
[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "check failed: %s\n", what);
    if (!detail.empty())
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline void Check(bool ok, const char* what, std::string_view detail = {}) {
    if (!ok)
        Fail(what, detail);
}

// A fresh folder made the system's temporary folder (TMPDIR) for the whole
// run, so a target sees every temporary file it causes; removed at exit.
class TFuzzTempDir {
  public:
    static TFuzzTempDir& Instance() {
        static TFuzzTempDir dir;
        return dir;
    }

    const std::string& Path() const { return path_; }

    std::vector<std::filesystem::path> Files() const {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            files.push_back(entry.path());
        return files;
    }

    // Every file in the folder is a regular file only its owner may read or
    // write.
    void CheckPrivateFiles() const {
        for (const auto& file : Files()) {
            struct stat st {};
            Check(::lstat(file.c_str(), &st) == 0, "temporary file can be looked at", file.native());
            Check(S_ISREG(st.st_mode), "temporary file is a regular file", file.native());
            Check((st.st_mode & 07777) == 0600, "temporary file has mode 0600", file.native());
        }
    }

    void CheckEmpty(const char* when) const {
        const auto files = Files();
        Check(files.empty(), when, files.empty() ? std::string() : files.front().native());
    }

  private:
    TFuzzTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnok-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            Fail("mkdtemp");
        path_ = pattern;
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    ~TFuzzTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    std::string path_;
};

} // namespace varnok::fuzz
