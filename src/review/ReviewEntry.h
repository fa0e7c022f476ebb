#pragma once

#include "review/ReviewSchedule.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorel {

// The lesson a sentence belongs to: a catalog lesson by its id, or a local
// lesson by the path of its *.info (file-system bytes).
struct LessonRef {
    enum class Kind : uint8_t { Catalog = 0, Local = 1 };
    Kind Type = Kind::Catalog;
    std::string Key;
    std::string Title; // local text, for the list
    bool operator==(const LessonRef& other) const { return Type == other.Type && Key == other.Key; }
};

// A sentence of a lesson as it was when it entered the queue: its place in
// the tree (child indexes from the top), its times and texts (local text).
// An edited lesson is searched by text and times when the place moved.
struct SentenceRef {
    std::vector<int32_t> Position;
    int64_t StartPos = 0;
    int64_t EndPos = 0;
    std::string ForeignText;
    std::string Description;
    bool operator==(const SentenceRef&) const = default;
};

// One sentence of the review queue.
struct ReviewEntry {
    LessonRef Lesson;
    SentenceRef Sentence;
    ReviewState State;
    double Added = 0; // when it entered the queue
};

} // namespace vorel
