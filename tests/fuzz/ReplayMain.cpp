// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Runs a fuzz target without libFuzzer: every file named on the command line,
// and every regular file of every folder named (in name order), goes once
// through LLVMFuzzerTestOneInput. The ordinary test build links this in place
// of libFuzzer, so the seeds, the reception fixtures and every input that once
// broke a target are checked by each test run.
//
// A failed check (FuzzSupport's Fail) aborts, a crash is a signal of its own,
// an input that takes longer than the time limit is a hang: each way the
// program names the input on stderr and ends with a failing status (1 for a
// failed check, 3 for a hang, the crash's signal or the sanitizer's report).
// No input at all fails as well: a replay that checks nothing would pass for
// ever.
//
// Usage: replay_<name> [--seconds N] FILE-OR-FOLDER...

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional, as with libFuzzer.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

// The input running now, for the signal handlers (which may only write).
const char* gCurrent = "";

void WriteText(const char* text) {
    const size_t length = std::strlen(text);
    for (size_t done = 0; done < length;) {
        const ssize_t n = ::write(STDERR_FILENO, text + done, length - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// A failed check (abort) or a hang (the alarm) ends the program with the
// input's name: status 1 or 3.
void OnEndingSignal(int signal) {
    WriteText(signal == SIGALRM ? "replay: the input did not finish in time: "
                                : "replay: the input failed: ");
    WriteText(gCurrent);
    WriteText("\n");
    ::_exit(signal == SIGALRM ? 3 : 1);
}

// What handled a crash before: a sanitizer's report, or the default.
struct sigaction gFormer[NSIG];

// A crash names the input, then goes on to whatever handled it before (a
// sanitizer's report); whatever comes back, the signal's default action ends
// the program.
void OnCrash(int signal, siginfo_t* info, void* context) {
    WriteText("replay: the input crashed: ");
    WriteText(gCurrent);
    WriteText("\n");
    const struct sigaction& former = gFormer[signal];
    if ((former.sa_flags & SA_SIGINFO) != 0 && former.sa_sigaction != nullptr)
        former.sa_sigaction(signal, info, context);
    else if (former.sa_handler != SIG_DFL && former.sa_handler != SIG_IGN)
        former.sa_handler(signal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void HandleSignals() {
    for (const int signal : {SIGABRT, SIGALRM})
        std::signal(signal, OnEndingSignal);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        struct sigaction action {};
        action.sa_sigaction = OnCrash;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, &gFormer[signal]);
    }
}

bool ReadFile(const fs::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The files an argument names: itself, or the regular files of its folder.
bool CollectInputs(const fs::path& path, std::vector<fs::path>& inputs) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        inputs.push_back(path);
        return true;
    }
    if (!fs::is_directory(path, ec)) {
        std::fprintf(stderr, "replay: %s is neither a file nor a folder\n", path.c_str());
        return false;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(path, ec))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    if (ec) {
        std::fprintf(stderr, "replay: cannot read the folder %s: %s\n", path.c_str(), ec.message().c_str());
        return false;
    }
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);

    unsigned seconds = 60;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
            continue;
        }
        if (!CollectInputs(argv[i], inputs))
            return 2;
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "replay: no input to run\n");
        return 2;
    }

    HandleSignals();

    std::vector<uint8_t> bytes;
    for (const fs::path& input : inputs) {
        if (!ReadFile(input, bytes)) {
            std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
            return 2;
        }
        gCurrent = input.c_str();
        ::alarm(seconds);
        // libFuzzer never hands over a null pointer, even for no bytes.
        const uint8_t empty = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &empty : bytes.data(), bytes.size());
        ::alarm(0);
    }
    std::printf("replay: %zu inputs, no failure\n", inputs.size());
    return 0;
}
