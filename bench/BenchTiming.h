#pragma once

// Timing helpers the benchmark programs share.

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace vorel::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

inline double SecondsSince(Clock::time_point since) {
    return Seconds(Clock::now() - since);
}

// The best of repeats runs: the figure least disturbed by the rest of the machine.
inline double BestSeconds(const std::function<void()>& run, int repeats) {
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, SecondsSince(start));
    }
    return best;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double MedianSeconds(int repetitions, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(SecondsSince(start));
    }
    return Median(std::move(times));
}

} // namespace vorel::bench
