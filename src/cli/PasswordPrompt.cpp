// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/PasswordPrompt.h"

#include "cli/PasswordCommand.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace varnok {

namespace {

// The terminal settings to put back when a signal ends the program while
// echo is off.
termios savedTerminal;
// Only a sig_atomic_t flag is read from the handler. It is set only while echo is off, so a signal
// at any other time leaves the terminal alone.
volatile sig_atomic_t echoOff = 0;

// After restoring the terminal, the default action is put back and the signal raised again, so the
// process ends with that signal's status. Handlers saved in oldInt and the others are not called
// from here.
void RestoreAndReraise(int sig) {
    if (echoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

std::optional<std::string> ReadPassword(const std::string& prompt) {
    // An empty VARNOK_PASSWORD is returned as is and never falls through to the prompt.
    if (const char* env = std::getenv("VARNOK_PASSWORD"))
        return std::string(env);
    if (!isatty(STDIN_FILENO))
        return std::nullopt;

    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    termios noEcho{};
    // If tcgetattr fails, no handler is installed and echo stays as it is.
    const bool changed = tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    struct sigaction restore {};
    struct sigaction oldInt {
    }, oldTerm{}, oldHup{}, oldQuit{};
    if (changed) {
        restore.sa_handler = RestoreAndReraise;
        sigemptyset(&restore.sa_mask);
        sigaction(SIGINT, &restore, &oldInt);
        sigaction(SIGTERM, &restore, &oldTerm);
        sigaction(SIGHUP, &restore, &oldHup);
        sigaction(SIGQUIT, &restore, &oldQuit);
        noEcho = savedTerminal;
        noEcho.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // ECHO off hides the typed characters; ECHONL still echoes the line end, so the cursor
        // leaves the prompt's line.
        noEcho.c_lflag |= ECHONL;
        // The flag is set before tcsetattr, so a signal during the switch still restores the saved
        // settings.
        echoOff = 1;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &noEcho);
    }

    std::string line;
    bool gotLine = false;
    // Reads bytes up to LF or end of input with no length limit. The LF is not kept.
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        if (c == '\n') {
            gotLine = true;
            break;
        }
        line += static_cast<char>(c);
    }

    // Echo is restored before the old handlers come back, so there is no moment with echo off and
    // no restoring handler.
    if (changed) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        echoOff = 0;
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
        sigaction(SIGHUP, &oldHup, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
    } else {
        std::fputc('\n', stderr);
    }
    // End of input before any line end: nothing was typed.
    if (!gotLine && line.empty())
        return std::nullopt;
    // Input that ends without a line end but after some characters still returns those characters.
    return line;
}

std::optional<std::string> CliPassword(const TCliOptions& options) {
    if (!options.PasswordCommand.empty())
        return RunPasswordCommand(options.PasswordCommand);
    return ReadPassword(PasswordPromptText(options));
}

std::string PasswordPromptText(const TCliOptions& options) {
    const char* what = options.Auth == TIdAuthKind::Password ? "Пароль " : "Токен доступа ";
    return what + options.User + "@" + options.Host + ": ";
}

} // namespace varnok
