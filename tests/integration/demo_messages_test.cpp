// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The demonstration mailbox of tools/run.sh: every message of demo/messages,
// served by Dovecot as tools/demo-server.sh serves it, lists and fetches
// through the built varnok-cli without error, its header words decoded and
// every file it carries stored.

#include "integration/CliRun.h"
#include "support/DovecotSuite.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifndef VARNOK_DEMO_DIR
#error "VARNOK_DEMO_DIR names the folder of the demonstration messages"
#endif

namespace fs = std::filesystem;

namespace varnok {
namespace {

using namespace cli_test;

// One demonstration message: its file name, used for sorting and tracing, and its raw bytes as
// served.
struct TDemoMessage {
    std::string Name;
    std::string Raw;
};

// Reads only the top level of the folder and skips any file whose extension is not .eml. The
// directory iterator gives no set order, which is why the list is sorted before returning.
std::vector<TDemoMessage> DemoMessages() {
    std::vector<TDemoMessage> messages;
    for (const auto& entry : fs::directory_iterator(VARNOK_DEMO_DIR)) {
        if (entry.path().extension() != ".eml")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream raw;
        raw << in.rdbuf();
        messages.push_back({entry.path().filename().string(), raw.str()});
    }
    // Served in the order of their names, as the demonstration server delivers them.
    std::sort(messages.begin(), messages.end(),
              [](const TDemoMessage& a, const TDemoMessage& b) { return a.Name < b.Name; });
    return messages;
}

// The files a message carries: the names its parts give and its uuencoded
// blocks name.
std::vector<std::string> CarriedFiles(const std::string& raw) {
    // Only quoted names are caught. For example, `attachment; filename="a.pdf"` yields a.pdf. ^
    // matches only at the start of the whole text, because std::regex is not multiline by default.
    static const std::regex named(R"re((?:^|[;\s])filename="([^"]+)")re");
    // Catches the name after a three-digit octal mode at a line start, up to CR or LF. For
    // example, "begin 644 notes.txt" yields notes.txt.
    static const std::regex uuencoded(R"re((?:^|\n)begin [0-7]{3} ([^\r\n]+))re");
    std::vector<std::string> files;
    // Quoted names come first, then uuencoded ones. Duplicates are kept; the caller only checks
    // that each one is present.
    for (const std::regex* pattern : {&named, &uuencoded})
        for (auto it = std::sregex_iterator(raw.begin(), raw.end(), *pattern); it != std::sregex_iterator();
             ++it)
            files.push_back((*it)[1].str());
    return files;
}

// std::getline drops an empty last field: "a\tb\t" gives two fields, and an empty line gives none.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

// The password is not part of Args; each RunCli call passes it separately.
class DemoMessagesTest : public TDovecotSuite {
  protected:
    TLines Args(const std::string& command, const TLines& more = {}) const {
        TLines args = {command,  "--host",       "127.0.0.1", "--port", std::to_string(server_->Port()),
                       "--user", server_->User()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

TEST_F(DemoMessagesTest, EveryMessageListsWithItsHeaderWordsDecodedAndFetchesWhole) {
    const std::vector<TDemoMessage> messages = DemoMessages();
    // The count is fixed, so adding or removing a demonstration file fails here first.
    ASSERT_EQ(messages.size(), 12u) << "the demonstration mailbox holds a dozen messages";
    for (const TDemoMessage& message : messages)
        server_->AddMessage(message.Raw);

    const TRun list = RunCli(Args("list"), server_->Password());
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.err, "");
    const TLines rows = Lines(list.out);
    ASSERT_EQ(rows.size(), messages.size()) << list.out;

    TTempFolder temp;
    const std::string mailDir = temp.Path() + "/demo";
    const TRun fetch = RunCli(Args("fetch", {"--mail-dir", mailDir, "--headers"}), server_->Password());
    EXPECT_EQ(fetch.status, 0) << fetch.err;
    EXPECT_EQ(fetch.err, "");
    const TLines stored = Lines(fetch.out);
    ASSERT_EQ(stored.size(), messages.size()) << fetch.out;

    // Messages were added in sorted order, so list row i and fetch row i both belong to message
    // number i+1.
    for (size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(messages[i].Name);
        const std::string number = std::to_string(i + 1);
        // Number, From, To, Subject, Date, size, Content-Type, new or stored.
        const std::vector<std::string> columns = Fields(rows[i]);
        ASSERT_EQ(columns.size(), 8u) << rows[i];
        EXPECT_EQ(columns[0], number);
        EXPECT_EQ(columns[7], "new") << rows[i];
        // Columns 1 to 3 (From, To, Subject) must be non-empty, and none may still hold "=?", the
        // start of an encoded word.
        for (size_t column = 1; column <= 3; ++column) {
            EXPECT_NE(columns[column], "") << rows[i];
            EXPECT_EQ(columns[column].find("=?"), std::string::npos) << "an encoded word left: " << rows[i];
        }
        EXPECT_GT(std::stoi(columns[5]), 0) << rows[i];

        // N stored FOLDER Headers.txt and the message's files.
        const std::vector<std::string> fields = Fields(stored[i]);
        // Five fields means number, stored, folder, Headers.txt and at least one more file.
        ASSERT_GE(fields.size(), 5u) << "a body or text part besides the headers: " << stored[i];
        EXPECT_EQ(fields[0], number);
        EXPECT_EQ(fields[1], "stored");
        EXPECT_EQ(fields[3], "Headers.txt");
        // Starting at index 3, Headers.txt and every named file must exist in the message's folder
        // and be non-empty.
        for (size_t f = 3; f < fields.size(); ++f) {
            const fs::path file = fs::path(mailDir) / fields[2] / fields[f];
            EXPECT_TRUE(fs::is_regular_file(file)) << file;
            EXPECT_GT(fs::file_size(file), 0u) << file;
        }
        // The search starts at index 4, so Headers.txt can't stand in for a carried file.
        for (const std::string& carried : CarriedFiles(messages[i].Raw))
            EXPECT_NE(std::find(fields.begin() + 4, fields.end(), carried), fields.end())
                << carried << " not stored: " << stored[i];
    }
}

} // namespace
} // namespace varnok
