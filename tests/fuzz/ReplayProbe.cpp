// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// A target for the replay's own tests: an input that begins with "fail"
// breaks a check, one that begins with "hang" never finishes, one that begins
// with "crash" gets the signal of a bad memory access; any other passes. The
// tests make sure that each failure fails the replay.

#include "fuzz/FuzzSupport.h"

#include <chrono>
#include <csignal>
#include <thread>

using namespace varnok::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = AsText(data, size);
    Check(input.substr(0, 4) != "fail", "the input does not begin with \"fail\"", input);
    if (input.substr(0, 5) == "crash")
        std::raise(SIGSEGV);
    while (input.substr(0, 4) == "hang")
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
