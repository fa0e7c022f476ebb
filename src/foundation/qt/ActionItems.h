#pragma once

#include <QString>

#include <string_view>

class QAction;
class QObject;

namespace vorel {

class ActionTable;
struct ActionRow;

// Menu items made from the rows of an action table. An item runs its row
// through the table when triggered, so a row that went away does nothing.
class ActionItems {
public:
    enum class Key { Hidden, Shown };

    // The row's caption, with its key after a tab when shown and it has one.
    static QString Text(const ActionRow& row, Key key);
    // An item for the row id, owned by parent; null when the table has no
    // such row.
    static QAction* Make(const ActionTable& table, std::string_view id, Key key, QObject* parent);
};

} // namespace vorel
