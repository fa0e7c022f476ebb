#include "review/ReviewSchedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorel::test {
namespace {

constexpr double kDay0 = 45000.0; // a day number; the time of day must not count

struct Answer {
    ReviewGrade grade;
    int lateDays; // days after the due day the answer is given
    double stability;
    double difficulty;
    int lapses;
    int dueDay;   // from kDay0
    int interval; // days from the answer to the next due day
};

struct ScheduleCase {
    const char* name;
    std::vector<Answer> answers;
};

using G = ReviewGrade;

// Each run starts with a sentence queued on day 0 (due on day 1); the values
// follow the model's formulas with its default weights.
const std::vector<ScheduleCase> kRuns = {
    {"good_good_good_again_good",
     {{G::Good, 0, 3.7145, 5.1618, 0, 5, 4},
      {G::Good, 0, 14.808101, 5.1618, 0, 20, 15},
      {G::Good, 0, 49.461605, 5.1618, 0, 69, 49},
      {G::Again, 0, 5.567272, 6.901155, 1, 75, 6},
      {G::Good, 0, 16.620403, 6.847235, 1, 92, 17}}},
    {"easy_easy",
     {{G::Easy, 0, 13.8206, 3.932, 0, 15, 14}, {G::Easy, 0, 127.481525, 3.100446, 0, 142, 127}}},
    {"hard_hard",
     {{G::Hard, 0, 1.4003, 6.3916, 0, 2, 1}, {G::Hard, 0, 1.989827, 7.223154, 0, 4, 2}}},
    {"again_then_good",
     {{G::Again, 0, 0.4872, 7.6214, 1, 2, 1}, {G::Good, 0, 2.422474, 7.545152, 1, 4, 2}}},
    // Recalled later than planned: the memory proved stronger.
    {"good_then_good_ten_days_late",
     {{G::Good, 0, 3.7145, 5.1618, 0, 5, 4}, {G::Good, 10, 34.627781, 5.1618, 0, 50, 35}}},
};

class ScheduleRun : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(ScheduleRun, AnswersOnHandMovedDaysGiveTheModelsValues) {
    const ScheduleCase& run = GetParam();
    // Queued in the evening: due the next day whatever the hour.
    ReviewState state = ReviewSchedule::NewState(kDay0 + 0.9);
    EXPECT_EQ(state.Due, kDay0 + 1);
    EXPECT_EQ(state.Reviews, 0);
    int reviews = 0;
    for (const Answer& a : run.answers) {
        const double day = state.Due + a.lateDays;
        SCOPED_TRACE("review " + std::to_string(reviews + 1) + " on day " +
                     std::to_string(static_cast<int>(day - kDay0)));
        EXPECT_FALSE(ReviewSchedule::IsDue(state, state.Due - 1 + 0.99));
        EXPECT_TRUE(ReviewSchedule::IsDue(state, day + 0.01));
        state = ReviewSchedule::Next(state, a.grade, day + 0.5);
        ++reviews;
        EXPECT_NEAR(state.Stability, a.stability, 1e-5);
        EXPECT_NEAR(state.Difficulty, a.difficulty, 1e-5);
        EXPECT_EQ(state.Reviews, reviews);
        EXPECT_EQ(state.Lapses, a.lapses);
        EXPECT_EQ(state.LastReview, day);
        EXPECT_EQ(state.Due - kDay0, a.dueDay);
        EXPECT_EQ(state.Due - day, a.interval);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ScheduleRun, ::testing::ValuesIn(kRuns),
                         [](const auto& param) { return std::string(param.param.name); });

// Over a long run of on-time answers, "good" lengthens every interval and
// "again" shortens it; better answers never give shorter intervals.
TEST(ReviewSchedule, IntervalsGrowWithGoodAnswersAndShrinkWithAgain) {
    ReviewState state = ReviewSchedule::NewState(kDay0);
    state = ReviewSchedule::Next(state, G::Good, state.Due);
    double interval = state.Due - state.LastReview;
    for (int i = 0; i < 6; ++i) {
        const ReviewState next = ReviewSchedule::Next(state, G::Good, state.Due);
        EXPECT_GT(next.Due - next.LastReview, interval);
        interval = next.Due - next.LastReview;
        state = next;
    }
    const ReviewState again = ReviewSchedule::Next(state, G::Again, state.Due);
    EXPECT_LT(again.Due - again.LastReview, interval);
    EXPECT_LT(again.Stability, state.Stability);
    EXPECT_GT(again.Difficulty, state.Difficulty);
    int previous = 0;
    for (const G grade : {G::Again, G::Hard, G::Good, G::Easy}) {
        const ReviewState next = ReviewSchedule::Next(state, grade, state.Due);
        const int days = static_cast<int>(next.Due - next.LastReview);
        EXPECT_GT(days, previous) << static_cast<int>(grade);
        previous = days;
    }
}

TEST(ReviewSchedule, RecallFallsToNinetyPercentAfterOneStability) {
    EXPECT_DOUBLE_EQ(ReviewSchedule::Retrievability(0, 5), 1.0);
    EXPECT_NEAR(ReviewSchedule::Retrievability(5, 5), 0.9, 1e-12);
    EXPECT_LT(ReviewSchedule::Retrievability(50, 5), 0.9);
    struct Case {
        double stability;
        int days;
    };
    for (const Case c : {Case{0.01, 1}, Case{0.4872, 1}, Case{1.6, 2}, Case{3.7145, 4},
                         Case{1e9, ReviewSchedule::kMaxIntervalDays}})
        EXPECT_EQ(ReviewSchedule::IntervalDays(c.stability), c.days) << c.stability;
}

} // namespace
} // namespace vorel::test
