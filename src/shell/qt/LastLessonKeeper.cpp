/*
 * Keeps the last lesson and its focused paragraph in the database through LastLessonStore and
 * opens them again later. Remember runs on each LessonChanged of the lesson view and once more at
 * close; Reopen runs at start-up. A catalog lesson that cannot be found before a login sets
 * waitingForLogin_, and ReopenAfterLogin then makes one more try. The paragraph is stored as a
 * path of child numbers built by PathOf and found again by NodeAt.
 */
#include "shell/qt/LastLessonKeeper.h"

#include "foundation/Exception.h"
#include "foundation/LinkTreeClass.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextParsing.h"
#include "lesson/DirListClass1.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonDocument.h"
#include "lesson/qt/DirItemModel.h"
#include "lesson/qt/DirTreeCtrl.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "shell/LastLessonStore.h"

#include <QMainWindow>

#include <filesystem>
#include <iostream>
#include <limits>
#include <utility>

namespace vorel {

namespace {

namespace fs = std::filesystem;

// The recording beside a *.info, as a local lesson finds it.
std::string RecordingBeside(const std::string& infoPath) {
    // .mp3 is tried before .MP3; replace_extension turns "a/x.info" into "a/x.mp3". The error_code
    // overload makes a missing or unreadable path count as no file instead of throwing.
    for (const char* extension : {".mp3", ".MP3"}) {
        fs::path candidate(infoPath);
        candidate.replace_extension(extension);
        std::error_code error;
        if (fs::is_regular_file(candidate, error))
            return candidate.string();
    }
    return {};
}

std::optional<int32_t> CatalogId(const std::string& text) {
    // Bounded to 1 up to the int32_t maximum: whatever ParseNumber rejects within those bounds,
    // such as 0 or a negative id, gives nullopt.
    const auto id = ParseNumber(text, 1, std::numeric_limits<int32_t>::max());
    if (!id)
        return std::nullopt;
    return static_cast<int32_t>(*id);
}

} // namespace

// The window is the QObject parent, so Qt deletes the keeper together with the window.
LastLessonKeeper::LastLessonKeeper(MainWindowParts window, ObjectDBMSClass* dbms)
    : QObject(window.window), window_(std::move(window)), dbms_(dbms) {
    // Kept as soon as another lesson is open, not only at the end.
    connect(window_.lessonView, &InfoTreeCtrl::LessonChanged, this, [this] { Remember(); });
}

// Walks up to the root, whose own index is left out, inserting each index at the front; a null
// node gives an empty path. Example: the third child (Index 2) of the root's first child (Index 0)
// gives {0, 2}.
std::vector<int32_t> LastLessonKeeper::PathOf(const LinkNode* node) {
    std::vector<int32_t> path;
    for (; node && node->Parent; node = node->Parent)
        path.insert(path.begin(), node->Index);
    return path;
}

// Each index is followed by stepping Next that many times from FirstChild. A missing child or a
// negative index ends the walk with the deepest node found: {0, 5} under a first child with only
// three children returns that first child; an empty path returns null.
LinkNode* LastLessonKeeper::NodeAt(LinkNode* root, const std::vector<int32_t>& path) {
    LinkNode* node = nullptr;
    LinkNode* level = root;
    for (const int32_t index : path) {
        LinkNode* child = level ? level->FirstChild : nullptr;
        for (int32_t i = 0; child && i < index; ++i)
            child = child->Next;
        if (!child || index < 0)
            break;
        node = child;
        level = child;
    }
    return node;
}

void LastLessonKeeper::Remember() noexcept {
    if (!dbms_)
        return;
    const LessonDocument& lesson = *window_.lesson;
    LastLesson last;
    if (lesson.IsLocalLesson()) {
        last.Source = LastLesson::Kind::Local;
        last.Place = lesson.LocalInfoPath();
    } else if (CatalogId(lesson.LessonId())) {
        last.Source = LastLesson::Kind::Catalog;
        last.Place = lesson.LessonId();
    } else {
        return;
    }
    last.Focus = PathOf(window_.lessonView->FocusedParagraph());
    // Both exception kinds are caught because the method is noexcept: one escaping it would end
    // the program.
    try {
        LastLessonStore(*dbms_).Save(last);
    } catch (const Exception& failure) {
        ShowError(failure.Message());
    } catch (const std::exception& failure) {
        ShowError(failure.what());
    }
}

void LastLessonKeeper::RememberAtClose() noexcept {
    Remember();
    // Disconnecting stops the LessonChanged signals sent while the window empties the view from
    // overwriting what was just kept.
    window_.lessonView->disconnect(this);
}

void LastLessonKeeper::Reopen() {
    if (!dbms_)
        return;
    std::optional<LastLesson> last;
    try {
        last = LastLessonStore(*dbms_).Load();
    } catch (const Exception& failure) {
        std::cerr << failure.Message() << '\n';
    }
    if (!last)
        return;
    const bool opened = last->Source == LastLesson::Kind::Local ? ReopenLocal(last->Place)
                                                                : ReopenFromCatalog(last->Place);
    if (opened)
        FocusPath(last->Focus);
}

void LastLessonKeeper::ReopenAfterLogin() {
    // exchange returns the flag and clears it in one step, so only the first login after a
    // deferred reopen tries again.
    if (!std::exchange(waitingForLogin_, false))
        return;
    const LessonDocument& lesson = *window_.lesson;
    if (lesson.IsLocalLesson() || CatalogId(lesson.LessonId()))
        return;
    Reopen();
}

bool LastLessonKeeper::ReopenLocal(const std::string& infoPath) {
    const std::string recording = RecordingBeside(infoPath);
    if (recording.empty()) {
        window_.notice(QStringLiteral("上次的本地课程已不存在"));
        return false;
    }
    std::error_code error;
    // When the *.info is gone but the recording remains, the recording itself is opened.
    const bool hasInfo = fs::is_regular_file(infoPath, error);
    try {
        window_.openLocalLesson(hasInfo ? infoPath : recording);
    } catch (const Exception& failure) {
        std::cerr << failure.Message() << '\n';
        window_.notice(QStringLiteral("上次的本地课程未能打开"));
        return false;
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << '\n';
        window_.notice(QStringLiteral("上次的本地课程未能打开"));
        return false;
    }
    return window_.lesson->IsLocalLesson();
}

bool LastLessonKeeper::ReopenFromCatalog(const std::string& id) {
    const std::optional<int32_t> number = CatalogId(id);
    DirTreeCtrl& catalog = *window_.catalogView;
    LinkNode* entry =
        number ? DirListClass1::FindLesson(catalog.Logic().Catalog().Root(), *number) : nullptr;
    // With no entry and no login yet the reopen waits for the login; after a login a missing entry
    // means the lesson has left the catalog. An id that CatalogId rejects takes the same path.
    if (!entry && !window_.hasLoggedIn()) {
        waitingForLogin_ = true;
        window_.notice(QStringLiteral("登录后将载入上次的课程"));
        return false;
    }
    if (!entry) {
        window_.notice(QStringLiteral("上次的课程已不在课程目录中"));
        return false;
    }
    // LoadLesson loads the selected entry, so it is selected first; its failures are only logged,
    // and the lesson id compared afterwards decides the result.
    catalog.setCurrentIndex(catalog.Model().IndexOf(entry));
    try {
        catalog.LoadLesson();
    } catch (const Exception& failure) {
        std::cerr << failure.Message() << '\n';
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << '\n';
    }
    if (window_.lesson->LessonId() != id) {
        // The catalog stays, with the entry focused: Enter tries again.
        window_.notice(QStringLiteral("上次的课程未能载入，可在课程目录中按回车重试"));
        return false;
    }
    return true;
}

void LastLessonKeeper::FocusPath(const std::vector<int32_t>& path) {
    InfoTreeCtrl& view = *window_.lessonView;
    if (LinkNode* node = NodeAt(window_.lesson->Paragraphs().Root(), path))
        view.FocusParagraph(node);
    // The view gets the keyboard focus even when the path no longer leads to a node.
    view.setFocus();
}

} // namespace vorel
