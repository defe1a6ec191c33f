// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "support/PrivateSecretService.h"

#include "support/WaitFor.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace varnok {
namespace {

// The keyring's own password, typed to gnome-keyring-daemon --unlock.
const char* const KeyringPassword = "varnok-test-keyring";

std::string FindProgram(const std::string& name) {
    std::string path = "/usr/bin:/bin:/usr/sbin:/sbin";
    if (const char* env = std::getenv("PATH"))
        path = std::string(env) + ":" + path;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty())
            continue;
        std::string candidate = dir;
        candidate.append("/").append(name);
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string FindOrThrow(const std::string& name, const char* package) {
    std::string program = FindProgram(name);
    if (program.empty())
        throw std::runtime_error(name + " is not installed (the tests of kept passwords need the package " +
                                 package + "; tools/install-deps.sh installs it)");
    return program;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a child gets: its program and arguments, its whole environment, the
// process group it joins (0: a new one of its own) and its standard streams
// (-1: /dev/null); `fd3` becomes its descriptor 3 when not -1.
struct TChild {
    std::string program;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    pid_t group = 0;
    int in = -1;
    int out = -1;
    int fd3 = -1;
};

pid_t Spawn(const TChild& child) {
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in a copy of a threaded process.
    std::vector<char*> argv;
    for (const std::string& arg : child.argv)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& var : child.env)
        env.push_back(const_cast<char*>(var.c_str()));
    env.push_back(nullptr);
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(devNull);
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // The daemons end with the test program, even when it crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(126);
        setpgid(0, child.group);
        dup2(child.in >= 0 ? child.in : devNull, 0);
        dup2(child.out >= 0 ? child.out : devNull, 1);
        dup2(child.out >= 0 ? child.out : devNull, 2);
        // dup2 onto itself would leave the descriptor to close on exec.
        if (child.fd3 == 3)
            fcntl(3, F_SETFD, 0);
        else if (child.fd3 >= 0)
            dup2(child.fd3, 3);
        // Nothing of the test program (its sockets above all) stays open in
        // a daemon.
        close_range(child.fd3 >= 0 ? 4 : 3, ~0U, 0);
        execve(child.program.c_str(), argv.data(), env.data());
        _exit(127);
    }
    // Also here, so the group exists as soon as this returns.
    setpgid(pid, child.group != 0 ? child.group : pid);
    close(devNull);
    return pid;
}

// A file holding `text` open for reading, as a child's standard input: a
// child that ends before it reads cannot break a pipe under the writer.
int InputFile(const std::string& folder, const std::string& text) {
    std::string path = folder + "/input-XXXXXX";
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    unlink(path.c_str());
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!written || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the child has ended, leaving it unreaped: its process group stays
// ours until it is reaped.
bool Ended(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Waits for the child for `limit`, then kills it; its exit code, -1 when a
// signal ended it.
int WaitChild(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit,
                   std::chrono::milliseconds(5))) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the descriptor up to its end (or its first line end, with
// `oneLine`) or the deadline.
std::string ReadAll(int fd, std::chrono::steady_clock::time_point deadline, bool oneLine = false) {
    std::string got;
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
        if (oneLine && got.find('\n') != std::string::npos)
            break;
    }
    return got;
}

} // namespace

TPrivateSecretService::TPrivateSecretService() {
    // The bus's socket lives below this folder: the path must stay short.
    char templ[] = "/tmp/vssXXXXXX";
    if (mkdtemp(templ) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
    for (const char* sub : {"home", "run", "data", "config", "cache"}) {
        fs::create_directories(dir_ + "/" + sub);
        chmod((dir_ + "/" + sub).c_str(), 0700);
    }
}

TPrivateSecretService::~TPrivateSecretService() {
    Stop();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::vector<std::string> TPrivateSecretService::Environment() const {
    const char* path = std::getenv("PATH");
    std::vector<std::string> env = {
        "PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin"),
        "HOME=" + dir_ + "/home",
        "XDG_RUNTIME_DIR=" + dir_ + "/run",
        "XDG_DATA_HOME=" + dir_ + "/data",
        "XDG_CONFIG_HOME=" + dir_ + "/config",
        "XDG_CACHE_HOME=" + dir_ + "/cache",
        // No dconf to reach over a bus that activates nothing.
        "GSETTINGS_BACKEND=memory",
        "LC_ALL=C.UTF-8",
    };
    if (!address_.empty())
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
    return env;
}

std::string TPrivateSecretService::Log() const {
    return "dbus-daemon: " + ReadFile(dir_ + "/bus.log") +
           "\ngnome-keyring-daemon: " + ReadFile(dir_ + "/keyring.log");
}

void TPrivateSecretService::Start(bool keyring) {
    if (busPid_ < 0)
        StartBus();
    if (keyring && keyringPid_ < 0)
        StartKeyring();
}

void TPrivateSecretService::StartBus() {
    const std::string program = FindOrThrow("dbus-daemon", "dbus-daemon");
    const std::string config = dir_ + "/bus.conf";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir="
        << dir_
        << "/run</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
    int address[2];
    if (pipe2(address, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const int log = open((dir_ + "/bus.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    TChild child{program,
                 {program, "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=3"},
                 Environment()};
    child.out = log;
    child.fd3 = address[1];
    try {
        busPid_ = Spawn(child);
    } catch (...) {
        close(address[0]);
        close(address[1]);
        close(log);
        throw;
    }
    group_ = busPid_;
    close(address[1]);
    close(log);
    // The address comes once the bus listens.
    const std::string printed =
        ReadAll(address[0], std::chrono::steady_clock::now() + std::chrono::seconds(20), true);
    close(address[0]);
    const size_t end = printed.find('\n');
    if (end == std::string::npos || end == 0) {
        Stop();
        throw std::runtime_error("dbus-daemon gave no address: " + Log());
    }
    address_ = printed.substr(0, end);
}

void TPrivateSecretService::StartKeyring() {
    const std::string program = FindOrThrow("gnome-keyring-daemon", "gnome-keyring");
    FindOrThrow("dbus-send", "dbus-bin");
    // --unlock reads the password up to the end of its input.
    const int input = InputFile(dir_, KeyringPassword);
    if (input < 0)
        throw std::runtime_error("cannot write the keyring's password to " + dir_);
    const int log = open((dir_ + "/keyring.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    TChild child{
        program, {program, "--foreground", "--unlock", "--components=secrets"}, Environment(), group_};
    child.in = input;
    child.out = log;
    try {
        keyringPid_ = Spawn(child);
    } catch (...) {
        close(input);
        close(log);
        throw;
    }
    close(input);
    close(log);

    bool exited = false;
    const bool answering = WaitUntil(
        [&] {
            exited = Ended(keyringPid_);
            return exited || SecretsOnBus();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(20));
    if (!answering || exited) {
        const std::string why = exited ? "gnome-keyring-daemon ended at start: "
                                       : "gnome-keyring-daemon did not answer on the bus: ";
        const std::string output = Log();
        Stop();
        throw std::runtime_error(why + output);
    }
}

bool TPrivateSecretService::SecretsOnBus() const {
    const TRun asked =
        Run({"dbus-send", "--bus=" + address_, "--print-reply=literal", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
    return asked.ExitCode == 0 && asked.Output.find("boolean true") != std::string::npos;
}

TPrivateSecretService::TRun TPrivateSecretService::Run(const std::vector<std::string>& argv,
                                                       const std::string& input) const {
    TRun run;
    const std::string program = FindProgram(argv.at(0));
    if (program.empty()) {
        run.Output = argv[0] + " is not installed";
        return run;
    }
    const int in = InputFile(dir_, input);
    int out[2];
    if (in < 0 || pipe2(out, O_CLOEXEC) != 0) {
        if (in >= 0)
            close(in);
        run.Output = "cannot make the input or output of " + argv[0];
        return run;
    }
    TChild child{program, argv, Environment(), group_ > 0 ? group_ : 0};
    child.in = in;
    child.out = out[1];
    pid_t pid = -1;
    try {
        pid = Spawn(child);
    } catch (const std::exception& e) {
        run.Output = e.what();
    }
    close(in);
    close(out[1]);
    if (pid > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        run.Output = ReadAll(out[0], deadline);
        run.ExitCode = WaitChild(pid, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          deadline - std::chrono::steady_clock::now()));
    }
    close(out[0]);
    return run;
}

void TPrivateSecretService::PauseKeyring(bool paused) {
    if (keyringPid_ > 0)
        kill(keyringPid_, paused ? SIGSTOP : SIGCONT);
}

void TPrivateSecretService::Stop() {
    if (group_ > 0) {
        kill(-group_, SIGTERM);
        // A paused daemon would not end.
        kill(-group_, SIGCONT);
        WaitUntil([this] { return (keyringPid_ < 0 || Ended(keyringPid_)) && Ended(busPid_); },
                  std::chrono::seconds(5));
        // Whatever of the group is left; the bus is not reaped yet, so the
        // group is still ours.
        kill(-group_, SIGKILL);
    }
    for (pid_t* pid : {&keyringPid_, &busPid_}) {
        if (*pid > 0)
            waitpid(*pid, nullptr, 0);
        *pid = -1;
    }
    group_ = -1;
    address_.clear();
}

} // namespace varnok
