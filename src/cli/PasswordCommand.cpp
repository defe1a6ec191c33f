// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/PasswordCommand.h"

#include "platform/FileUtils.h"
#include "platform/SpawnSetup.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace varnok {

namespace {

class TPipeEnd {
  public:
    explicit TPipeEnd(int fd) : fd_(fd) {}
    ~TPipeEnd() { Close(); }
    TPipeEnd(const TPipeEnd&) = delete;
    TPipeEnd& operator=(const TPipeEnd&) = delete;
    int Fd() const { return fd_; }
    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// Reads until the end of the output or one byte past the limit.
std::string ReadBounded(int fd) {
    std::string output;
    char buf[4096];
    while (output.size() <= MaxPasswordCommandOutput) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        output.append(buf, static_cast<size_t>(n));
    }
    return output;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

std::string RunPasswordCommand(const std::string& command) {
    const std::string what = "команда --password-command (" + command + ")";
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("не могу запустить " + what + ": " + SystemErrorText(errno));
    TPipeEnd readEnd(fds[0]);
    TPipeEnd writeEnd(fds[1]);

    TSpawnSetup setup;
    // Standard output is the pipe; everything above standard error closes,
    // whether or not this program marked it close-on-exec (a socket or file
    // a library opened).
    ::posix_spawn_file_actions_adddup2(&setup.actions, writeEnd.Fd(), STDOUT_FILENO);
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    // A command whose reader went away should end, as in a shell, even when
    // this thread blocks or this program ignores SIGPIPE.
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::posix_spawnattr_setsigmask(&setup.attributes, &none);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &pipe);
    ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string shell = "/bin/sh", dashC = "-c", text = command;
    char* const argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
    pid_t pid = 0;
    if (const int error =
            ::posix_spawn(&pid, shell.c_str(), &setup.actions, &setup.attributes, argv, environ);
        error != 0)
        throw std::runtime_error("не могу запустить " + what + ": " + SystemErrorText(error));
    // Only the command holds the write end now: its end of output is the
    // pipe's end.
    writeEnd.Close();

    const std::string output = ReadBounded(readEnd.Fd());
    // A command still writing past the limit gets SIGPIPE or EPIPE and ends.
    readEnd.Close();
    const int status = WaitFor(pid);

    if (output.size() > MaxPasswordCommandOutput)
        throw std::runtime_error(what + " вывела больше " + std::to_string(MaxPasswordCommandOutput) +
                                 " байт: это не пароль");
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        throw std::runtime_error(what + " прервана сигналом " + std::to_string(sig) + " (" +
                                 ::strsignal(sig) + ")");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(what + " завершилась с кодом " + std::to_string(WEXITSTATUS(status)));
    if (output.empty())
        throw std::runtime_error(what + " ничего не вывела");
    std::string line = output.substr(0, output.find_first_of("\r\n"));
    if (line.empty())
        throw std::runtime_error(what + " вывела пустую первую строку");
    return line;
}

} // namespace varnok
