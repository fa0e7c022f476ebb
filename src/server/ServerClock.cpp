/*
 * Supplies wall-clock time as epoch milliseconds and as a local minute stamp; Stamp reads the time
 * through NowMs, so a test clock that overrides NowMs also moves the stamps.
 */
#include "server/ServerClock.h"

#include <ctime>

namespace vorel {

int64_t ServerClock::NowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string ServerClock::Stamp() const {
    const std::time_t seconds = static_cast<std::time_t>(NowMs() / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return std::string(text, n);
}

} // namespace vorel
