// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// --password-command: the first line a shell command prints, what makes it
// fail, what the command shares with the program, and that it replaces
// VARNOK_PASSWORD.

#include "cli/CliOptions.h"
#include "cli/PasswordCommand.h"
#include "cli/PasswordPrompt.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace varnok {
namespace {

// The command's text as the errors quote it.
std::string Named(const std::string& command) {
    return "команда --password-command (" + command + ")";
}

TEST(PasswordCommandTest, TakesTheFirstLineOrSaysWhyNot) {
    TTempFolder folder;
    ASSERT_TRUE(folder.Made());
    const std::string marker = folder.Path() + "/ran";
    // Characters a shell would act on, printed by the command: they are the
    // password, never a second command.
    const std::string hostile = "$(touch " + marker + ");`touch " + marker + "`|&;<>*?\"'\\";
    std::string quoted = "'";
    for (const char c : hostile)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    const std::string filler = std::to_string(MaxPasswordCommandOutput - 4);
    const std::string overFiller = std::to_string(MaxPasswordCommandOutput - 3);

    struct {
        std::string command;
        std::string password; // empty: the error below
        std::string error;
    } cases[] = {
        {"printf 'first\\nsecond\\n'", "first", ""},
        {"printf 'token\\r\\nsecond\\r\\n'", "token", ""},
        {"printf 'unended'", "unended", ""},
        {"printf 'a\\rb\\n'", "a", ""},
        {"printf ' blanks kept \\n'", " blanks kept ", ""},
        {"printf '%s\\n' " + quoted, hostile, ""},
        // The limit counts every byte: 4 of the line and the rest after it.
        {"printf 'tok\\n'; head -c " + filler + " /dev/zero", "tok", ""},
        {"printf 'tok\\n'; head -c " + overFiller + " /dev/zero", "",
         Named("printf 'tok\\n'; head -c " + overFiller + " /dev/zero") +
             " вывела больше 65536 байт: это не пароль"},
        // Output without end: the reader stops at the limit and the command
        // ends on its closed pipe.
        {"yes", "", Named("yes") + " вывела больше 65536 байт: это не пароль"},
        // A line printed before a failure is no password.
        {"echo token; exit 1", "", Named("echo token; exit 1") + " завершилась с кодом 1"},
        {"kill -TERM $$", "", Named("kill -TERM $$") + " прервана сигналом 15 (Terminated)"},
        {"true", "", Named("true") + " ничего не вывела"},
        {"echo; echo second", "", Named("echo; echo second") + " вывела пустую первую строку"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        try {
            const std::string password = RunPasswordCommand(c.command);
            EXPECT_EQ(c.error, "") << "accepted";
            EXPECT_EQ(password, c.password);
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the output was run as a command";
}

// Standard error is the program's own, so the command's complaints and
// questions reach the user; standard output is only the password.
TEST(PasswordCommandTest, StandardErrorPassesThrough) {
    TTempFolder folder;
    ASSERT_TRUE(folder.Made());
    const std::string errFile = folder.Path() + "/stderr";
    const int caught = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(caught, 0);
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ::dup2(caught, STDERR_FILENO);
    std::string password, error;
    try {
        password = RunPasswordCommand("echo 'gpg: asking the agent' >&2; echo secret");
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(caught);

    EXPECT_EQ(error, "");
    EXPECT_EQ(password, "secret");
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "gpg: asking the agent\n");
}

// A descriptor the program left open without close-on-exec (a library's
// socket, a file) is not the command's to read or write.
TEST(PasswordCommandTest, OtherDescriptorsStayWithTheProgram) {
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GT(fd, STDERR_FILENO);
    const std::string probe =
        "if (: <&" + std::to_string(fd) + ") 2>/dev/null; then echo inherited; else echo closed; fi";
    std::string seen;
    try {
        seen = RunPasswordCommand(probe);
    } catch (const std::runtime_error& e) {
        seen = e.what();
    }
    ::close(fd);
    EXPECT_EQ(seen, "closed");
}

// The command replaces VARNOK_PASSWORD (and the prompt); its failure is no
// fallback to them.
TEST(PasswordCommandTest, ReplacesTheEnvironmentsPassword) {
    TScopedEnvironment env("VARNOK_PASSWORD", "from-environment");
    TCliOptions options;
    options.User = "u";
    options.Host = "h";
    EXPECT_EQ(CliPassword(options), "from-environment");
    options.PasswordCommand = "echo from-command";
    EXPECT_EQ(CliPassword(options), "from-command");
    options.PasswordCommand = "exit 2";
    EXPECT_THROW(CliPassword(options), std::runtime_error);
}

} // namespace
} // namespace varnok
