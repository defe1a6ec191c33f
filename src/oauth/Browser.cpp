// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "oauth/Browser.h"

#include "oauth/OAuthErrors.h"
#include "platform/FileUtils.h"
#include "platform/SpawnSetup.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace varnok {

namespace {

// Starts `argv` detached from this program's input and output; the error
// number when it cannot be started.
int Start(const std::vector<std::string>& argv) {
    TSpawnSetup setup;
    ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Sockets and files of this program (the loopback listener among them)
    // are not the browser's to keep.
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    // The browser starts with the signals as a shell would give them, whatever
    // this program blocks or ignores.
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::posix_spawnattr_setsigmask(&setup.attributes, &none);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &pipe);
    // Its own process group: a Ctrl+C meant for varnok-cli leaves it be.
    ::posix_spawnattr_setpgroup(&setup.attributes, 0);
    ::posix_spawnattr_setflags(&setup.attributes,
                               POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    pointers.reserve(args.size() + 1);
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    if (const int error = ::posix_spawnp(&pid, args.front().c_str(), &setup.actions, &setup.attributes,
                                         pointers.data(), environ);
        error != 0)
        return error;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

std::vector<std::string> Words(const std::string& command) {
    std::vector<std::string> words;
    for (size_t pos = 0; pos < command.size();) {
        const size_t start = command.find_first_not_of(" \t", pos);
        if (start == std::string::npos)
            break;
        const size_t end = std::min(command.find_first_of(" \t", start), command.size());
        words.push_back(command.substr(start, end - start));
        pos = end;
    }
    return words;
}

} // namespace

std::vector<std::vector<std::string>> BrowserCommands(const char* browserVariable, const std::string& url) {
    std::vector<std::vector<std::string>> commands;
    const std::string list = browserVariable != nullptr ? browserVariable : "";
    for (size_t pos = 0; pos <= list.size();) {
        const size_t colon = std::min(list.find(':', pos), list.size());
        std::vector<std::string> argv = Words(list.substr(pos, colon - pos));
        pos = colon + 1;
        if (argv.empty())
            continue;
        bool placed = false;
        for (size_t i = 1; i < argv.size(); ++i)
            if (argv[i] == "%s") {
                argv[i] = url;
                placed = true;
            }
        if (!placed)
            argv.push_back(url);
        commands.push_back(std::move(argv));
    }
    if (commands.empty())
        commands.push_back({"xdg-open", url});
    return commands;
}

void OpenBrowser(const std::string& url) {
    std::string tried;
    for (const std::vector<std::string>& argv : BrowserCommands(std::getenv("BROWSER"), url)) {
        const int error = Start(argv);
        if (error == 0)
            return;
        tried += (tried.empty() ? "" : "; ") + argv.front() + ": " + SystemErrorText(error);
    }
    throw EOAuthError("Не удалось открыть браузер (" + tried + "). Откройте адрес входа вручную.");
}

} // namespace varnok
