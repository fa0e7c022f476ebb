/*
 * Converts between TDateTime, a count of days from 1899-12-30 with the time of day as its
 * fraction, and calendar parts, using std::chrono's civil calendar for the day count. Now and
 * FromLocalTime turn the clock or a time_t into local parts and go through Encode.
 */
#include "foundation/DateTime.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"

#include <chrono>
#include <cmath>

namespace vorel {

namespace {

// Days from 1899-12-30 to the given civil date (proleptic Gregorian).
long DaysFromEpoch(int y, int m, int d) {
    using namespace std::chrono;
    const sys_days date = year{y} / month{unsigned(m)} / day{unsigned(d)};
    const sys_days epoch = year{1899} / December / day{30};
    return static_cast<long>((date - epoch).count());
}

} // namespace

TDateTime DateTime::Encode(const DateTimeParts& p) {
    // The time of day in milliseconds, divided by the milliseconds of a day. For example,
    // 1900-01-01 12:00 is 2 days plus 43200000/86400000, so 2.5.
    const double fraction =
        (p.Hour * 3600000.0 + p.Minute * 60000.0 + p.Second * 1000.0 + p.Millisecond) / 86400000.0;
    return static_cast<double>(DaysFromEpoch(p.Year, p.Month, p.Day)) + fraction;
}

DateTimeParts DateTime::Decode(TDateTime value) {
    using namespace std::chrono;
    // Values come from files and the database: anything outside the years
    // 1 to 9999 (or not a number) is refused instead of overflowing.
    constexpr double kFirstDay = -693593.0;    // 0001-01-01
    constexpr double kPastLastDay = 2958466.0; // 10000-01-01
    if (!std::isfinite(value) || value < kFirstDay || value >= kPastLastDay)
        throw Exception(Local("日期值无效"));
    // Floor rather than truncation keeps the time of day non-negative before the epoch: -0.25 is
    // day -1 at 18:00, that is 1899-12-29.
    const double days = std::floor(value);
    auto ms = static_cast<long long>(std::llround((value - days) * 86400000.0));
    long dayCount = static_cast<long>(days);
    // Rounding to milliseconds can reach a whole day, as with a fraction of 0.9999999999; that
    // becomes 00:00 of the next day.
    if (ms >= 86400000) {
        ms -= 86400000;
        ++dayCount;
    }
    const sys_days epoch = year{1899} / December / day{30};
    const year_month_day ymd{epoch + std::chrono::days{dayCount}};
    DateTimeParts p;
    p.Year = int(ymd.year());
    p.Month = int(unsigned(ymd.month()));
    p.Day = int(unsigned(ymd.day()));
    p.Hour = int(ms / 3600000);
    p.Minute = int(ms / 60000 % 60);
    p.Second = int(ms / 1000 % 60);
    p.Millisecond = int(ms % 1000);
    return p;
}

TDateTime DateTime::FromLocalTime(std::time_t time, int milliseconds) {
    std::tm local{};
    localtime_r(&time, &local);
    DateTimeParts p;
    // tm counts years from 1900 and months from 0.
    p.Year = local.tm_year + 1900;
    p.Month = local.tm_mon + 1;
    p.Day = local.tm_mday;
    p.Hour = local.tm_hour;
    p.Minute = local.tm_min;
    p.Second = local.tm_sec;
    p.Millisecond = milliseconds;
    return Encode(p);
}

TDateTime DateTime::Now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return FromLocalTime(system_clock::to_time_t(now), static_cast<int>(ms));
}

} // namespace vorel
