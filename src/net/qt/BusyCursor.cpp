/*
 * Shows Qt's wait cursor over every window between BeginBusy and EndBusy, using the application
 * override cursor.
 */
#include "net/qt/BusyCursor.h"

#include <QApplication>
#include <QCursor>

namespace vorel {

void BusyCursor::BeginBusy() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void BusyCursor::EndBusy() noexcept {
    QApplication::restoreOverrideCursor();
}

} // namespace vorel
