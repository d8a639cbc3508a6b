// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/logging/wall_clock.h"

#include <ctime>

#include "engine/logging/civil_days.h"

namespace voltrix {
namespace {

// Fills the fields from the reentrant local-time call (localtime_s on Windows, localtime_r
// elsewhere); tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1. The millisecond
// stays 0, and callers set it.
ClockReading brokenDown(std::int64_t secondsSinceEpoch) {
    const auto seconds = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    ClockReading reading;
    reading.year = local.tm_year + 1900;
    reading.month = local.tm_mon + 1;
    reading.day = local.tm_mday;
    reading.hour = local.tm_hour;
    reading.minute = local.tm_min;
    reading.second = local.tm_sec;
    return reading;
}

struct SplitInstant {
    std::int64_t seconds;
    int millisecond;
};

// Splits into whole seconds and milliseconds, rounding the seconds down. For -1500 ms, ms / 1000
// gives -1 and ms % 1000 gives -500, so the result becomes second -2 at millisecond 500.
SplitInstant split(std::chrono::system_clock::time_point instant) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(instant.time_since_epoch()).count();
    // Floor division, so instants before 1970 split correctly too.
    std::int64_t seconds = ms / 1000;
    std::int64_t rest = ms % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    return {seconds, static_cast<int>(rest)};
}

}  // namespace

ClockReading toLocalClock(std::chrono::system_clock::time_point instant) {
    const SplitInstant parts = split(instant);
    ClockReading reading = brokenDown(parts.seconds);
    reading.millisecond = parts.millisecond;
    return reading;
}

// Reads the local time's fields as if they were UTC, counts them as seconds since 1970, and
// subtracts the real seconds. 02:30 local at 01:30 UTC gives 3600.
int utcOffsetSeconds(std::chrono::system_clock::time_point instant) {
    const std::int64_t seconds = split(instant).seconds;
    const ClockReading local = brokenDown(seconds);
    const std::int64_t localSeconds = daysFromCivil(local.year, static_cast<unsigned>(local.month),
                                                    static_cast<unsigned>(local.day)) *
                                          86400 +
                                      local.hour * 3600 + local.minute * 60 + local.second;
    return static_cast<int>(localSeconds - seconds);
}

ClockReading LocalClock::now() {
    return at(std::chrono::system_clock::now());
}

// Converts only when the whole second changes. cachedSecond_ starts at INT64_MIN, so the first
// call always converts. The millisecond is taken fresh on every call.
ClockReading LocalClock::at(std::chrono::system_clock::time_point instant) {
    const SplitInstant parts = split(instant);
    if (parts.seconds != cachedSecond_) {
        cached_ = brokenDown(parts.seconds);
        cachedSecond_ = parts.seconds;
    }
    ClockReading reading = cached_;
    reading.millisecond = parts.millisecond;
    return reading;
}

}  // namespace voltrix
