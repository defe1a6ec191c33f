// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// How much memory the test process holds, and the most it has held since the
// peak was last reset (Linux: VmRSS and VmHWM of /proc/self/status; the peak
// is reset through /proc/self/clear_refs).
//
//   ASSERT_TRUE(ResetPeakMemory());
//   const size_t before = ResidentMemory();
//   ... the work ...
//   EXPECT_LT(PeakMemory() - before, limit);

#include <cstddef>
#include <fstream>
#include <string>

namespace varnok {

namespace detail {
// The value of one "Name:   1234 kB" line of /proc/self/status, in bytes; 0
// when it is missing.
inline size_t ProcStatusBytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == name + ":") {
            size_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
        std::getline(status, key);
    }
    return 0;
}
} // namespace detail

// False when the system does not let the peak be reset.
inline bool ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

inline size_t ResidentMemory() {
    return detail::ProcStatusBytes("VmRSS");
}

inline size_t PeakMemory() {
    return detail::ProcStatusBytes("VmHWM");
}

} // namespace varnok
