#include "review/LessonIdentity.h"

#include "lesson/LessonDocument.h"

#include <charconv>

namespace vorel {

namespace {

bool IsCatalogId(const std::string& id) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    return error == std::errc() && end == id.data() + id.size() && value > 0;
}

} // namespace

std::optional<LessonRef> LessonIdentity::Of(const LessonDocument& lesson) {
    if (lesson.IsLocalLesson())
        return LessonRef{LessonRef::Kind::Local, lesson.LocalInfoPath(), lesson.LessonName()};
    if (IsCatalogId(lesson.LessonId()))
        return LessonRef{LessonRef::Kind::Catalog, lesson.LessonId(), lesson.LessonTitle()};
    return std::nullopt;
}

bool LessonIdentity::Holds(const LessonDocument& lesson, const LessonRef& ref) {
    const auto held = Of(lesson);
    return held && *held == ref;
}

} // namespace vorel
