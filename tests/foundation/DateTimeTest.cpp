/*
 * Checks that DateTime stores a moment as a count of days since 1899-12-30 with the time of day as
 * the fraction. Encode and Decode must round-trip to the millisecond, and Decode rounds a value
 * that sits a hair before midnight up to that midnight. FromLocalTime and Now are checked against
 * the local wall clock. Decode must raise Exception for NaN, infinities and values outside years 1
 * to 9999.
 */
#include "foundation/DateTime.h"
#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace vorel {
namespace {

// One parameter row: the calendar parts and the day count they must encode to.
struct DateCase {
    DateTimeParts parts;
    TDateTime value;
};

class DateEncoding : public testing::TestWithParam<DateCase> {};

// Each case is checked both ways: Encode must give the value, and Decode of that value must give
// back every part.
TEST_P(DateEncoding, CountsDaysSince18991230WithTheTimeAsFraction) {
    EXPECT_DOUBLE_EQ(DateTime::Encode(GetParam().parts), GetParam().value);
    const DateTimeParts back = DateTime::Decode(GetParam().value);
    const DateTimeParts& p = GetParam().parts;
    EXPECT_EQ(back.Year, p.Year);
    EXPECT_EQ(back.Month, p.Month);
    EXPECT_EQ(back.Day, p.Day);
    EXPECT_EQ(back.Hour, p.Hour);
    EXPECT_EQ(back.Minute, p.Minute);
    EXPECT_EQ(back.Second, p.Second);
    EXPECT_EQ(back.Millisecond, p.Millisecond);
}

// Worked values: 2000-01-01 at 12:00 is 36526 whole days plus 0.5. Likewise 06:00 adds 0.25 and
// 18:00 adds 0.75. The day before the epoch is -1.0, with a zero fraction for midnight.
INSTANTIATE_TEST_SUITE_P(DateTime, DateEncoding,
                         testing::Values(DateCase{{1899, 12, 30, 0, 0, 0, 0}, 0.0},
                                         DateCase{{1900, 1, 1, 0, 0, 0, 0}, 2.0},
                                         DateCase{{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
                                         DateCase{{2024, 2, 29, 6, 0, 0, 0}, 45351.25},
                                         DateCase{{2010, 5, 17, 18, 0, 0, 0}, 40315.75},
                                         DateCase{{1899, 12, 29, 0, 0, 0, 0}, -1.0}));

TEST(DateTime, MillisecondsSurviveARoundTrip) {
    // 23:59:59.999 is the last millisecond of a day, so a fraction that rounds badly would show up
    // as the next second or the next day.
    const DateTimeParts parts{2023, 11, 5, 23, 59, 59, 999};
    const DateTimeParts back = DateTime::Decode(DateTime::Encode(parts));
    EXPECT_EQ(back.Day, 5);
    EXPECT_EQ(back.Hour, 23);
    EXPECT_EQ(back.Second, 59);
    EXPECT_EQ(back.Millisecond, 999);
}

TEST(DateTime, AFractionJustBelowMidnightRoundsToTheNextDay) {
    // 36526.0 is 2000-01-01 at midnight. A value 1e-10 below it must round up to that midnight
    // instead of decoding as the last instant of 1999.
    const DateTimeParts back = DateTime::Decode(36526.0 - 1e-10);
    EXPECT_EQ(back.Year, 2000);
    EXPECT_EQ(back.Day, 1);
    EXPECT_EQ(back.Hour, 0);
}

TEST(DateTime, LocalTimeIsEncodedAsTheWallClock) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so tm_mon 6 is July and is checked as
    // Month 7 below. A tm_isdst of -1 lets mktime decide whether daylight saving applies.
    local.tm_year = 2021 - 1900;
    local.tm_mon = 6;
    local.tm_mday = 15;
    local.tm_hour = 13;
    local.tm_min = 45;
    local.tm_sec = 30;
    local.tm_isdst = -1;
    const std::time_t time = std::mktime(&local);
    // The second argument adds milliseconds on top of the whole seconds in the time_t.
    const DateTimeParts parts = DateTime::Decode(DateTime::FromLocalTime(time, 250));
    EXPECT_EQ(parts.Year, 2021);
    EXPECT_EQ(parts.Month, 7);
    EXPECT_EQ(parts.Day, 15);
    EXPECT_EQ(parts.Hour, 13);
    EXPECT_EQ(parts.Minute, 45);
    EXPECT_EQ(parts.Second, 30);
    EXPECT_EQ(parts.Millisecond, 250);
}

TEST(DateTime, NowLiesBetweenTheSecondsAroundIt) {
    // The same clock as Now: std::time reads a coarse clock that may still
    // show the previous second.
    const auto wallSeconds = [] {
        return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    };
    const std::time_t before = wallSeconds();
    const TDateTime now = DateTime::Now();
    const std::time_t after = wallSeconds();
    EXPECT_GE(now, DateTime::FromLocalTime(before));
    // after + 1 is needed because Now carries the fraction of the current second, so it can lie
    // past the whole second read just after it.
    EXPECT_LT(now, DateTime::FromLocalTime(after + 1));
}

TEST(DateTime, ValuesThatAreNoDateRaise) {
    // Besides NaN and the infinities, the list holds values just past the last accepted ones on
    // both sides. The two checks below show that 2958465.5 still decodes into year 9999 and
    // -693593.0 into year 1.
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e300,
          1e300, 2958466.0, -693594.0}) {
        EXPECT_THROW(DateTime::Decode(bad), Exception) << bad;
    }
    EXPECT_EQ(DateTime::Decode(2958465.5).Year, 9999);
    EXPECT_EQ(DateTime::Decode(-693593.0).Year, 1);
}

} // namespace
} // namespace vorel
