/*
 * Computes the spaced-review schedule from the weights in the header. A first review sets
 * stability and difficulty straight from the grade. Later reviews derive them from the previous
 * state and from the recall likelihood after the days that passed. The due day then follows from
 * stability. Days are whole days taken by flooring a TDateTime, so a review at any hour counts for
 * that day.
 */
#include "review/ReviewSchedule.h"

#include <algorithm>
#include <cmath>

namespace vorel {

namespace {

constexpr double kMinStability = 0.01;
constexpr double kMaxStability = 36500;

double Weight(size_t index) {
    return ReviewSchedule::kWeights.at(index);
}

double ClampDifficulty(double difficulty) {
    return std::clamp(difficulty, 1.0, 10.0);
}

double ClampStability(double stability) {
    return std::clamp(stability, kMinStability, kMaxStability);
}

int Offset(ReviewGrade grade) {
    // Again to Easy map to -2 to 1, so Good leaves difficulty where it is.
    return static_cast<int>(grade) - 3;
}

double RecallStability(const ReviewState& s, double recall, ReviewGrade grade) {
    const double hardPenalty = grade == ReviewGrade::Hard ? Weight(15) : 1.0;
    const double easyBonus = grade == ReviewGrade::Easy ? Weight(16) : 1.0;
    return s.Stability *
           (std::exp(Weight(8)) * (11.0 - s.Difficulty) * std::pow(s.Stability, -Weight(9)) *
                (std::exp(Weight(10) * (1.0 - recall)) - 1.0) * hardPenalty * easyBonus +
            1.0);
}

double ForgetStability(const ReviewState& s, double recall) {
    const double forgotten = Weight(11) * std::pow(s.Difficulty, -Weight(12)) *
                             (std::pow(s.Stability + 1.0, Weight(13)) - 1.0) *
                             std::exp(Weight(14) * (1.0 - recall));
    // A lapse never leaves the sentence more stable than before.
    return std::min(forgotten, s.Stability);
}

} // namespace

double ReviewSchedule::Day(TDateTime time) {
    return std::floor(time);
}

ReviewState ReviewSchedule::NewState(TDateTime now) {
    ReviewState state;
    state.Due = Day(now) + 1;
    return state;
}

double ReviewSchedule::Retrievability(double elapsedDays, double stability) {
    // Negative elapsed days count as zero. Elapsed time equal to stability gives (1 + 19/81)^-0.5
    // = (100/81)^-0.5 = 0.9.
    return std::pow(1.0 + kFactor * std::max(elapsedDays, 0.0) / stability, kDecay);
}

int32_t ReviewSchedule::IntervalDays(double stability) {
    // This is the inverse of Retrievability at kRetention: 0.9^-2 - 1 = 19/81 = kFactor, so days
    // equal stability. A stability of 3.7145 rounds to 4 days.
    const double days = stability / kFactor * (std::pow(kRetention, 1.0 / kDecay) - 1.0);
    // The clamp to 1..kMaxIntervalDays means even a tiny stability makes the sentence due the next
    // day.
    return static_cast<int32_t>(std::clamp(std::round(days), 1.0, double(kMaxIntervalDays)));
}

double ReviewSchedule::InitialDifficulty(ReviewGrade grade) {
    // Good gives 5.1618 - 0 = 5.1618; Again gives 5.1618 + 2 × 1.2298 = 7.6214.
    return Weight(4) - Offset(grade) * Weight(5);
}

ReviewState ReviewSchedule::Next(const ReviewState& state, ReviewGrade grade, TDateTime now) {
    ReviewState next = state;
    const double today = Day(now);
    if (state.Reviews == 0) {
        // Weights 0 to 3 are the first stabilities by grade, Again 0.4872 up to Easy 13.8206. A
        // first Good (3.7145) is therefore due 4 days later.
        next.Stability = Weight(static_cast<size_t>(grade) - 1);
        next.Difficulty = ClampDifficulty(InitialDifficulty(grade));
    } else {
        const double recall = Retrievability(today - state.LastReview, state.Stability);
        next.Stability =
            ClampStability(grade == ReviewGrade::Again ? ForgetStability(state, recall)
                                                       : RecallStability(state, recall, grade));
        // Higher grades lower difficulty: Easy subtracts 0.8975 and Again adds 2 × 0.8975 = 1.795,
        // before mean reversion.
        const double moved = state.Difficulty - Weight(6) * Offset(grade);
        // Mean reversion towards the difficulty of a first "good".
        next.Difficulty = ClampDifficulty(Weight(7) * InitialDifficulty(ReviewGrade::Good) +
                                          (1.0 - Weight(7)) * moved);
    }
    if (grade == ReviewGrade::Again)
        ++next.Lapses;
    ++next.Reviews;
    // LastReview is the floored day, which the next call's Retrievability uses as the start of
    // elapsed time.
    next.LastReview = today;
    next.Due = today + IntervalDays(next.Stability);
    return next;
}

} // namespace vorel
