/*
 * Derives the review queue's LessonRef from a lesson document, trying a local lesson first and
 * then a catalog id. Holds compares a document against a given ref.
 */
#include "review/LessonIdentity.h"

#include "foundation/TextParsing.h"
#include "lesson/LessonDocument.h"

namespace vorel {

namespace {

// Only ids that ParseNumber accepts, with 1 as its bound, count as catalog ids.
bool IsCatalogId(const std::string& id) {
    return ParseNumber(id, 1).has_value();
}

} // namespace

std::optional<LessonRef> LessonIdentity::Of(const LessonDocument& lesson) {
    // A local lesson is named by its info path and its name, whatever its id.
    if (lesson.IsLocalLesson())
        return LessonRef{LessonRef::Kind::Local, lesson.LocalInfoPath(), lesson.LessonName()};
    if (IsCatalogId(lesson.LessonId()))
        return LessonRef{LessonRef::Kind::Catalog, lesson.LessonId(), lesson.LessonTitle()};
    return std::nullopt;
}

bool LessonIdentity::Holds(const LessonDocument& lesson, const LessonRef& ref) {
    const auto held = Of(lesson);
    // A document with no identity holds no ref at all.
    return held && *held == ref;
}

} // namespace vorel
