/*
 * Turns ActionTable rows into menu actions: Text labels an action with the row's caption and, when
 * the key is shown, the row's first key after a tab.
 */
#include "foundation/qt/ActionItems.h"

#include "foundation/ActionTable.h"

#include <QAction>

#include <string>

namespace vorel {

QString ActionItems::Text(const ActionRow& row, Key key) {
    QString text = QString::fromStdString(row.caption);
    if (key == Key::Shown && !row.keys.empty())
        text += QLatin1Char('\t') + QString::fromStdString(row.keys.front().Text());
    return text;
}

QAction* ActionItems::Make(const ActionTable& table, std::string_view id, Key key,
                           QObject* parent) {
    const ActionRow* row = table.Row(id);
    if (!row)
        return nullptr;
    auto* action = new QAction(Text(*row, key), parent);
    // The id is copied into a string because the string_view may not outlive this call; the table
    // is captured by reference.
    QObject::connect(action, &QAction::triggered, parent,
                     [&table, name = std::string(id)] { table.Run(name); });
    return action;
}

} // namespace vorel
