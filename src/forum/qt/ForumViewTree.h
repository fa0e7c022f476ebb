#pragma once

#include "forum/ForumTopics.h"

#include <QTreeView>

class QMenu;

namespace vorel {

class ForumListModel;
class NetClass;

// The forum's topics, one row per entry of the list, fetched from the server.
class ForumViewTree : public QTreeView {
    Q_OBJECT
public:
    explicit ForumViewTree(NetClass& net, QWidget* parent = nullptr);

    ForumTopics& Topics() { return topics_; }
    ForumListModel& Model() { return *model_; }
    QMenu& ContextMenu() { return *menu_; }

    // Failures raise; the view then shows exactly the entries read so far.
    void Refresh();
    void PreviousPage();
    void NextPage();
    // Opens the focused row's topic; does nothing without a focused row.
    void OpenTopic();
    // Opens the context menu at position (viewport coordinates) when a row
    // has the focus; returns whether it opened.
    bool ShowContextMenu(const QPoint& position);

Q_SIGNALS:
    // After every refresh, also one that failed.
    void Refreshed();

private:
    void Reload(const std::function<void()>& change);

    NetClass& net_;
    ForumTopics topics_;
    ForumListModel* model_;
    QMenu* menu_;
};

} // namespace vorel
