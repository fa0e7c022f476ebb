#pragma once

#include "speaking/CaptureDevice.h"
#include "speaking/PcmClip.h"
#include "speaking/SpeakingSession.h"
#include "speaking/TakeStore.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QMainWindow;
class QMenu;
class QTimer;
class QToolBar;

namespace vorel {

class ActionTable;
class AudioInputClass;
class AudioOutputClass;
class InfoTreeCtrl;
class LessonDocument;
class PlaybackController;
class TakeView;

// What the main window lends the recording commands.
struct SpeakingParts {
    QMainWindow* window = nullptr;
    QToolBar* toolPanel = nullptr;
    QMenu* menu = nullptr;
    QAction* menuAfter = nullptr; // the menu entry goes right after this one
    InfoTreeCtrl* lessonView = nullptr;
    LessonDocument* lesson = nullptr;
    AudioInputClass* lessonInput = nullptr;
    AudioOutputClass* output = nullptr;
    PlaybackController* playback = nullptr;
    // The keys v and b go here.
    ActionTable* actions = nullptr;
    std::function<int()> loopCount;
    // The folder of the database; the takes go beside it.
    std::string dataDirectory;
    // Null: the default microphone.
    std::unique_ptr<CaptureDevice> capture;
};

// The main window's recording part: the tool buttons "录音", "原音 → 我的"
// and "跟读", the keys v and b of the lesson view, the take view, and the
// menu entry that deletes the lesson's takes.
class SpeakingCommands : public QObject {
    Q_OBJECT
public:
    explicit SpeakingCommands(SpeakingParts parts, QObject* parent = nullptr);
    ~SpeakingCommands() override;

    // Starts a take of the focused sentence, or ends the running one.
    void RecordFocused();
    // Plays the focused sentence's original and newest take (again: stops).
    void CompareFocused();
    void DeleteLessonTakes();
    // The output ended a run by itself.
    void OutputDone();

    SpeakingSession& Session() const { return *session_; }
    TakeStore& Store() const { return *store_; }
    TakeView& View() const { return *view_; }
    QAction* RecordItem() const { return recordItem_; }
    QAction* CompareItem() const { return compareItem_; }
    QAction* ShadowingItem() const { return shadowingItem_; }
    QAction* DeleteItem() const { return deleteItem_; }

private:
    struct Focused {
        PcmClip Original;
        TakeStore::Sentence Sentence;
        QString Text;
    };

    // The focused sentence's original; none (after telling why) without one.
    std::optional<Focused> Focus();
    std::string LessonKey() const;
    void PhaseChanged();
    void ShowProgress();
    void TakeStored(const SpeakingSession::Take& take);

    SpeakingParts parts_;
    std::unique_ptr<CaptureDevice> capture_;
    std::unique_ptr<TakeStore> store_;
    std::unique_ptr<SpeakingSession> session_;
    TakeView* view_ = nullptr;
    QTimer* progress_ = nullptr;
    QElapsedTimer waitingSince_;
    QAction* recordItem_ = nullptr;
    QAction* compareItem_ = nullptr;
    QAction* shadowingItem_ = nullptr;
    QAction* deleteItem_ = nullptr;
    QString takeText_;
};

} // namespace vorel
