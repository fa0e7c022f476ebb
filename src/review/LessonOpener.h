#pragma once

#include "lesson/ViewRequest.h"
#include "review/ReviewEntry.h"

#include <functional>
#include <string>

namespace vorel {

class DirTreeLogic;
class LessonDocument;
struct LinkNode;

// Opens a lesson named by its catalog id or its local path and focuses one
// of its sentences. A catalog lesson loads as the catalog's Enter loads it
// (its entry marked when the catalog lists it), from the server when it is
// not the current one; a local lesson from its path. A lesson already
// loaded is not loaded again.
class LessonOpener {
public:
    struct Hooks {
        std::function<void()> StopAudio;
        // Opens the local lesson at path, asking about unsaved changes.
        std::function<void(const std::string& path)> OpenLocal;
        // Requests for the main window (the save button).
        std::function<void(ViewRequest)> Post;
        // Focuses the paragraph in the lesson view.
        std::function<void(LinkNode*)> Focus;
        // Whether the learner may edit the catalog lesson id on the server.
        std::function<bool(const std::string& id)> MayEdit;
    };

    enum class Result {
        Focused,      // the lesson is loaded and the sentence focused
        Cancelled,    // the learner kept the current lesson
        SentenceGone, // the lesson is loaded; the sentence is not in it any more
    };

    LessonOpener(LessonDocument& lesson, DirTreeLogic* catalog, Hooks hooks);

    // A failed load raises with the current lesson untouched.
    Result Open(const LessonRef& lesson, const SentenceRef& sentence);

private:
    void LoadCatalogLesson(const LessonRef& ref);

    LessonDocument& lesson_;
    DirTreeLogic* catalog_;
    Hooks hooks_;
};

} // namespace vorel
