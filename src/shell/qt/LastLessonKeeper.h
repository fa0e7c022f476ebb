#pragma once

#include "shell/qt/MainWindowParts.h"

#include <QObject>

#include <cstdint>
#include <vector>

namespace vorel {

class ObjectDBMSClass;
struct LinkNode;

// Takes the learner back to where he was: remembers the open lesson (a local
// one by its *.info path, a catalog one by its id) and the focused paragraph
// in the database, and reopens them on the next start. What cannot be
// reopened is said in the status bar, never in a box.
class LastLessonKeeper : public QObject {
    Q_OBJECT
public:
    // dbms may be null: nothing is then read or kept.
    LastLessonKeeper(MainWindowParts window, ObjectDBMSClass* dbms);

    // Writes the open lesson and its focus; without an open lesson the
    // remembered one stays. A failure is shown, never raised.
    void Remember() noexcept;
    // The window closes: remembers the lesson as it is now, and not the
    // emptied view that follows.
    void RememberAtClose() noexcept;
    // Opens the remembered lesson, a catalog one from the catalog as it is
    // now (so after the login), and focuses its paragraph.
    void Reopen();
    // A login succeeded: a catalog lesson that waited for it is opened now,
    // unless the learner opened another lesson meanwhile.
    void ReopenAfterLogin();

    // Child numbers from the top of the tree down to node.
    static std::vector<int32_t> PathOf(const LinkNode* node);
    // The node at path under root, or the deepest one that still exists.
    static LinkNode* NodeAt(LinkNode* root, const std::vector<int32_t>& path);

private:
    bool ReopenLocal(const std::string& infoPath);
    bool ReopenFromCatalog(const std::string& id);
    void FocusPath(const std::vector<int32_t>& path);

    MainWindowParts window_;
    ObjectDBMSClass* dbms_;
    bool waitingForLogin_ = false;
};

} // namespace vorel
