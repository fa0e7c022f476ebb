#pragma once

// What the audio benchmark programs share besides TimedDevice: the engine's
// time unit, CPU time, and running the tools that make the test files.

#include "BenchTiming.h"
#include "TimedDevice.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace vorel::bench {

// One second in the engine's time units.
constexpr int64_t kSecond = 10'000'000;

inline double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs a shell command; a failure ends the program.
inline void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

} // namespace vorel::bench
