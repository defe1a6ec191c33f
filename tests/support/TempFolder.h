// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Fresh folders for a test, removed with everything in them at the end.
//
//   TTempFolder work;      // a folder of the test's own under $TMPDIR (or /tmp)
//   TTmpdirFolder temp;    // ... that is also $TMPDIR while it lives, so the
//                          // test sees every temporary file the program makes

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace varnok {

// The system's temporary folder as the program finds it.
inline std::string SystemTempRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

class TTempFolder {
  public:
    TTempFolder() : TTempFolder(SystemTempRoot()) {}
    // Below `parent`; a folder that cannot be made fails the test and leaves
    // Made() false, so the test can stop before it writes elsewhere.
    explicit TTempFolder(const std::string& parent) {
        std::string pattern = parent + "/varnok-test-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
        else
            ADD_FAILURE() << "cannot make a folder like " << pattern;
    }
    ~TTempFolder() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    bool Made() const { return !path_.empty(); }
    // UTF-8, as the file system takes it.
    const std::string& Path() const { return path_; }

    // Full paths of the entries directly in the folder, sorted; and the
    // files without a name (O_TMPFILE) made in it that this process holds
    // open, as /proc/self/fd/<descriptor>, the path the program reaches
    // them by.
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ec))
            files.push_back(entry.path().string());
        // The kernel names such a file "<folder>/#<inode> (deleted)".
        const std::string unnamed = path_ + "/#";
        const std::string deleted = " (deleted)";
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
            std::error_code linkError;
            const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
            if (!linkError && target.rfind(unnamed, 0) == 0 && target.size() > deleted.size() &&
                target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
                files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

  private:
    std::string path_;
};

class TTmpdirFolder : public TTempFolder {
  private:
    // Made after the folder and undone before it goes.
    TScopedEnvironment tmpdir_{"TMPDIR", Path()};
};

} // namespace varnok
