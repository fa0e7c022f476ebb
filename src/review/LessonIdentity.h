#pragma once

#include "review/ReviewEntry.h"

#include <optional>

namespace vorel {

class LessonDocument;

// Which lesson a lesson document holds, as the review queue names it.
class LessonIdentity {
public:
    // None when the document holds neither a local nor a catalog lesson.
    static std::optional<LessonRef> Of(const LessonDocument& lesson);
    static bool Holds(const LessonDocument& lesson, const LessonRef& ref);
};

} // namespace vorel
