// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// A file written under a temporary name takes its own only when written
// whole: a write that fails (a full disk) leaves nothing under the name, an
// older file of that name stays as it was, and no temporary file is left.

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TLines Names(const std::string& folder) {
    TLines names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileReplacementTest, TheNameHoldsTheWholeContentOrWhatItHeldBefore) {
    struct TCase {
        const char* name;
        std::optional<std::string> before; // a file already under the name
        bool diskFull;                     // writes past 4096 bytes fail
        bool commit;
        std::optional<std::string> after; // the name's content at the end
    };
    const std::string content(100000, 'n'); // past the stream's buffer too
    const std::vector<TCase> cases = {
        {"new, committed", std::nullopt, false, true, content},
        {"new, disk full", std::nullopt, true, true, std::nullopt},
        {"new, never committed", std::nullopt, false, false, std::nullopt},
        {"replaced, committed", std::string("old"), false, true, content},
        {"replaced, disk full", std::string("old"), true, true, std::string("old")},
        {"replaced, never committed", std::string("old"), false, false, std::string("old")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTempFolder folder;
        const std::string path = folder.Path() + "/Body.txt";
        if (c.before)
            std::ofstream(path, std::ios::binary) << *c.before;
        {
            std::optional<TScopedFileSizeLimit> limit;
            if (c.diskFull)
                limit.emplace(4096);
            TFileReplacement file(path);
            auto write = [&] {
                for (size_t i = 0; i < content.size(); i += 1000)
                    file.Stream().Write(std::string_view(content).substr(i, 1000));
                if (c.commit)
                    file.Commit();
            };
            if (c.diskFull) {
                try {
                    write();
                    ADD_FAILURE() << "the writes went through";
                } catch (const EInOutError& e) {
                    // The error names the file the user knows.
                    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
                }
            } else {
                write();
            }
        }
        EXPECT_EQ(Names(folder.Path()), c.after ? TLines{"Body.txt"} : TLines{});
        if (c.after) {
            EXPECT_EQ(ReadAll(path), *c.after);
        }
    }
}

// A name whose folder cannot take the file: nothing is made, and the error
// names the file.
TEST(FileReplacementTest, AFolderThatIsNotThereIsNamed) {
    TTempFolder folder;
    const std::string path = folder.Path() + "/missing/Body.txt";
    try {
        TFileReplacement file(path);
        FAIL() << "made a file in a folder that is not there";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_EQ(Names(folder.Path()), TLines{});
}

} // namespace
} // namespace varnok
