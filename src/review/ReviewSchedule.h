#pragma once

#include "foundation/DateTime.h"

#include <array>
#include <cstdint>

namespace vorel {

// How a review went, as the learner answers it.
enum class ReviewGrade : uint8_t { Again = 1, Hard = 2, Good = 3, Easy = 4 };

// Where a sentence stands in its spaced review. Days are whole local days
// (the integral part of a TDateTime).
struct ReviewState {
    double Stability = 0;  // days until recall falls to 90 %
    double Difficulty = 0; // 1 (easy) to 10 (hard)
    int32_t Reviews = 0;   // 0: never reviewed
    int32_t Lapses = 0;
    double LastReview = 0; // day of the last review
    double Due = 0;        // first day the sentence is due
    bool operator==(const ReviewState&) const = default;
};

// The FSRS-4.5 memory model with its published default weights: every
// review updates the sentence's stability and difficulty from the grade and
// from how likely it was to be recalled after the days that passed; the next
// review is due when that likelihood falls to 90 %.
class ReviewSchedule {
public:
    static constexpr std::array<double, 17> kWeights = {
        0.4872, 1.4003, 3.7145, 13.8206, 5.1618, 1.2298, 0.8975, 0.031, 1.6474,
        0.1367, 1.0461, 2.1072, 0.0793,  0.3246, 1.587,  0.2272, 2.8755};
    static constexpr double kDecay = -0.5;
    static constexpr double kFactor = 19.0 / 81.0;
    static constexpr double kRetention = 0.9;
    static constexpr int32_t kMaxIntervalDays = 36500;

    // A sentence just put into the queue on day now: due the next day.
    static ReviewState NewState(TDateTime now);
    // The state after a review on day now.
    static ReviewState Next(const ReviewState& state, ReviewGrade grade, TDateTime now);
    // Likelihood of recall after elapsedDays with stability.
    static double Retrievability(double elapsedDays, double stability);
    // Whole days until the next review, from 1 to kMaxIntervalDays.
    static int32_t IntervalDays(double stability);
    static double Day(TDateTime time);
    static bool IsDue(const ReviewState& state, TDateTime now) { return state.Due <= Day(now); }

private:
    static double InitialDifficulty(ReviewGrade grade);
};

} // namespace vorel
