#pragma once

#include <QObject>

class QMenu;

namespace vorel {

class InfoTreeCtrl;
class ObjectDBMSClass;
struct MainWindowParts;

// The lesson view's own options in the main window: the menu "(&V)查看"
// with the time column's item (the same item as in the view's pop-up), and
// the column's state kept beside the practice settings.
class LessonViewOptions : public QObject {
    Q_OBJECT
public:
    // dbms may be null: the state is then neither read nor kept.
    LessonViewOptions(const MainWindowParts& window, QMenu& viewMenu, ObjectDBMSClass* dbms);

private:
    void SaveTimeColumn(bool shown) noexcept;

    ObjectDBMSClass* dbms_;
};

} // namespace vorel
