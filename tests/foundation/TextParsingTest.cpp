/*
 * Tests whole-text integer parsing with inclusive bounds and two accepted forms, plus trimming of
 * chosen characters at both ends. Each table row gives the expected result for the strict form
 * with the default bounds and for the typed form with the full int64 range; nullopt means the text
 * is rejected.
 */
#include "foundation/TextParsing.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vorel {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

struct NumberCase {
    std::string text;
    std::optional<int64_t> strict; // NumberForm::Strict
    std::optional<int64_t> typed;  // NumberForm::Typed
};

// The strict form takes only an optional minus and digits; the typed form also allows leading
// whitespace and one plus sign, but never trailing characters, a space after the sign, or a second
// sign. Values one past either int64 limit are refused rather than wrapped.
TEST(ParseNumber, TakesTheWholeTextOrNothing) {
    const NumberCase cases[] = {
        {"0", 0, 0},
        {"42", 42, 42},
        {"-42", -42, -42},
        {"007", 7, 7},
        {"9223372036854775807", kMax, kMax},
        {"-9223372036854775808", kMin, kMin},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"-9223372036854775809", std::nullopt, std::nullopt},
        {"99999999999999999999999999999999999999999", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"+5", std::nullopt, 5},
        {" 5", std::nullopt, 5},
        {"\t\n-5", std::nullopt, -5},
        {" +5", std::nullopt, 5},
        {"5 ", std::nullopt, std::nullopt},
        {"+-5", std::nullopt, std::nullopt},
        {"++5", std::nullopt, std::nullopt},
        {"- 5", std::nullopt, std::nullopt},
        {"+ 5", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
        {std::string("1\0", 2), std::nullopt, std::nullopt},
        {"\xEF\xBC\x95", std::nullopt, std::nullopt}, // a full-width digit
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(ParseNumber(c.text), c.strict);
        EXPECT_EQ(ParseNumber(c.text, kMin, kMax, NumberForm::Typed), c.typed);
    }
}

TEST(ParseNumber, RefusesWhatLiesOutsideTheBounds) {
    EXPECT_EQ(ParseNumber("50", 50, 10000), 50);
    EXPECT_EQ(ParseNumber("10000", 50, 10000), 10000);
    EXPECT_EQ(ParseNumber("49", 50, 10000), std::nullopt);
    EXPECT_EQ(ParseNumber("10001", 50, 10000), std::nullopt);
    EXPECT_EQ(ParseNumber("0", 1), std::nullopt);
    // 2147483648 is one above the int32 maximum, so these bounds reject it although it fits in
    // int64.
    EXPECT_EQ(ParseNumber("2147483648", std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max()),
              std::nullopt);
    // The leading blank the typed form accepts does not get the value past the bounds.
    EXPECT_EQ(ParseNumber(" 49", 50, 10000, NumberForm::Typed), std::nullopt);
}

TEST(Trim, DropsOnlyTheGivenCharactersAtTheEnds) {
    EXPECT_EQ(Trim(" \t a b \t "), "a b");
    // By default only spaces and tabs are dropped, so carriage returns and newlines stay.
    EXPECT_EQ(Trim("\r\n a \r\n"), "\r\n a \r\n");
    EXPECT_EQ(Trim("\r\n a \r\n", kBlanksAndLineEnds), "a");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim("x"), "x");
}

} // namespace
} // namespace vorel
