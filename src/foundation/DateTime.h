#pragma once

#include <ctime>

namespace vorel {

// The system's date type: days since 1899-12-30 00:00 local time, the time of
// day as the fraction.
using TDateTime = double;

struct DateTimeParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

class DateTime {
public:
    static TDateTime Now();
    static TDateTime Encode(const DateTimeParts& parts);
    // Raises Exception for a value outside the years 1 to 9999 or not a number.
    static DateTimeParts Decode(TDateTime value);
    static TDateTime FromLocalTime(std::time_t time, int milliseconds = 0);
};

} // namespace vorel
