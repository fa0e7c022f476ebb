#pragma once

#include "forum/ForumTopics.h"
#include "forum/qt/ForumListView.h"

class QMenu;

namespace vorel {

class NetClass;

// The forum's topics, one row per entry of the list, fetched from the server.
class ForumViewTree : public ForumListView {
    Q_OBJECT
public:
    explicit ForumViewTree(NetClass& net, QWidget* parent = nullptr);

    ForumTopics& Topics() { return topics_; }
    QMenu& ContextMenu() { return *menu_; }

    // Opens the focused row's topic; does nothing without a focused row.
    void OpenTopic();
    // Opens the context menu at position (viewport coordinates) when a row
    // has the focus; returns whether it opened.
    bool ShowContextMenu(const QPoint& position);

protected:
    // Enter opens the focused topic, as a double click does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    NetClass& net_;
    ForumTopics topics_;
    QMenu* menu_;
};

} // namespace vorel
