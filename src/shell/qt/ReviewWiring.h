#pragma once

namespace vorel {

class NetClass;
class ObjectDBMSClass;
class ReviewCommands;
struct MainWindowParts;

// The review queue's part of the main window: "今日复习" in the assist menu
// before the records item, the due count in the status bar, and opening a
// queued sentence's lesson the way the window's own catalog and local lesson
// commands do. dbms may be null: the queue is then not kept. Owned by the
// window.
ReviewCommands* MakeReviewCommands(const MainWindowParts& window, NetClass& net,
                                   ObjectDBMSClass* dbms);

} // namespace vorel
