#pragma once

#include "lesson/ViewRequest.h"

#include <QString>

#include <functional>
#include <string>

class QAction;
class QMainWindow;
class QMenu;
class QSpinBox;
class QToolBar;

namespace vorel {

class ActionTable;
class DirTreeCtrl;
class InfoTreeCtrl;
class LessonDocument;
class PlaybackController;

// What the main window lends the parts it wires up (practice, review, the
// last lesson, the view options, the screen-reader names): its widgets, the
// lesson, the playback and the action table, and its few services. Handed
// over at construction; the window outlives every part.
struct MainWindowParts {
    QMainWindow* window = nullptr;
    LessonDocument* lesson = nullptr;
    InfoTreeCtrl* lessonView = nullptr;
    DirTreeCtrl* catalogView = nullptr;
    PlaybackController* playback = nullptr;
    ActionTable* actions = nullptr;
    QToolBar* toolPanel = nullptr;
    QSpinBox* loopCountEdit = nullptr;
    // "(&F)辅助功能" and its "查看听写记录" item.
    QMenu* assistMenu = nullptr;
    QAction* recordsItem = nullptr;
    // A line in the status bar for a while.
    std::function<void(const QString&)> notice;
    // Opens path as a local lesson after asking about unsaved changes.
    std::function<void(const std::string& path)> openLocalLesson;
    std::function<bool()> hasLoggedIn;
    // A view's request, acted on after the current handler has returned.
    std::function<void(ViewRequest)> request;
};

} // namespace vorel
