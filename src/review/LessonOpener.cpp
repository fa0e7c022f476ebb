/*
 * Brings a lesson referred to by the review queue into the lesson document and focuses one of its
 * sentences. Open loads the lesson only when the document does not already hold it, then checks
 * again that it does, so a cancelled or failed load ends as Cancelled. Catalog lessons are taken
 * from the catalog tree when found there. Otherwise they are downloaded by id through the same
 * stop, confirm, download and permission steps.
 */
#include "review/LessonOpener.h"

#include "foundation/TextParsing.h"
#include "lesson/DirListClass1.h"
#include "lesson/DirTreeLogic.h"
#include "lesson/LessonDocument.h"
#include "review/LessonIdentity.h"
#include "review/SentenceLocator.h"

#include <limits>

namespace vorel {

LessonOpener::LessonOpener(LessonDocument& lesson, DirTreeLogic* catalog, Hooks hooks)
    : lesson_(lesson), catalog_(catalog), hooks_(std::move(hooks)) {}

void LessonOpener::LoadCatalogLesson(const LessonRef& ref) {
    // A key that does not parse as an int32 becomes id 0.
    const auto id = static_cast<int32_t>(ParseNumber(ref.Key, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max())
                                             .value_or(0));
    // Without a catalog, the lesson is always downloaded by its id.
    if (catalog_) {
        if (LinkNode* entry = DirListClass1::FindLesson(catalog_->Catalog().Root(), id)) {
            catalog_->LoadLesson(entry);
            return;
        }
    }
    // Not in the catalog as it is now (not downloaded, or moved): the same
    // steps by the id alone.
    if (hooks_.StopAudio)
        hooks_.StopAudio();
    // If the user declines to replace the current lesson, nothing is loaded, and Open then reports
    // Cancelled.
    if (!lesson_.ConfirmReplaceLesson())
        return;
    lesson_.DownloadLesson(ref.Key);
    lesson_.SetLessonTitle(ref.Title);
    // Without a MayEdit hook, the lesson is read-only.
    const bool mayEdit = hooks_.MayEdit && hooks_.MayEdit(ref.Key);
    // The view is told whether to show Save before the document's own permission is set.
    if (hooks_.Post)
        hooks_.Post(mayEdit ? ViewRequest::ShowSave : ViewRequest::HideSave);
    lesson_.SetMayEdit(mayEdit);
}

LessonOpener::Result LessonOpener::Open(const LessonRef& ref, const SentenceRef& sentence) {
    if (!LessonIdentity::Holds(lesson_, ref)) {
        if (ref.Type == LessonRef::Kind::Local) {
            if (hooks_.OpenLocal)
                hooks_.OpenLocal(ref.Key);
        } else {
            LoadCatalogLesson(ref);
        }
        // Checked again because the hooks, the user or the download may have left a different
        // lesson open.
        if (!LessonIdentity::Holds(lesson_, ref))
            return Result::Cancelled;
    }
    // The sentence is searched in the lesson's current paragraphs. One that no longer exists gives
    // SentenceGone.
    LinkNode* node = SentenceLocator::Find(lesson_.Paragraphs(), sentence);
    if (!node)
        return Result::SentenceGone;
    if (hooks_.Focus)
        hooks_.Focus(node);
    return Result::Focused;
}

} // namespace vorel
