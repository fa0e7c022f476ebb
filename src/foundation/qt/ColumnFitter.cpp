/*
 * Sets each fitted column to its preferred width and then watches the view. A viewport resize
 * refits at once, and a column shown or hidden refits on a later turn of the event loop. A section
 * resized while a mouse button is held on the viewport or header ends fitting for good. fitting_
 * marks the fitter's own resizes so that SectionResized ignores them.
 */
#include "foundation/qt/ColumnFitter.h"

#include <QEvent>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

namespace vorel {

ColumnFitter::ColumnFitter(QTreeView& view, std::vector<Column> columns, int least)
    : QObject(&view), view_(view), columns_(std::move(columns)), least_(least) {
    for (const Column& column : columns_)
        view_.setColumnWidth(column.logical, column.preferred);
    view_.viewport()->installEventFilter(this);
    view_.header()->viewport()->installEventFilter(this);
    connect(view_.header(), &QHeaderView::sectionResized, this,
            [this](int, int oldSize, int newSize) { SectionResized(oldSize, newSize); });
}

const ColumnFitter::Column* ColumnFitter::Find(int logical) const {
    const auto found = std::find_if(columns_.begin(), columns_.end(),
                                    [logical](const Column& c) { return c.logical == logical; });
    return found == columns_.end() ? nullptr : &*found;
}

// Adds up the preferred widths of visible fitted columns and the actual widths of the other
// visible columns. If the preferred total exceeds the room left, the fitted columns are scaled
// down: with 300 of room and two preferred widths of 200, the scale is 0.75 and each column gets
// 150, never less than least_.
void ColumnFitter::Fit() {
    if (userSized_)
        return;
    const QHeaderView& header = *view_.header();
    int fixed = 0;
    int preferred = 0;
    for (int logical = 0; logical < header.count(); ++logical) {
        if (header.isSectionHidden(logical))
            continue;
        if (const Column* column = Find(logical))
            preferred += column->preferred;
        else
            fixed += header.sectionSize(logical);
    }
    const int room = view_.viewport()->width() - fixed;
    const double scale = preferred > room && preferred > 0 ? double(room) / preferred : 1.0;
    fitting_ = true;
    for (const Column& column : columns_)
        if (!header.isSectionHidden(column.logical))
            view_.header()->resizeSection(column.logical,
                                          std::max(least_, int(column.preferred * scale)));
    fitting_ = false;
}

void ColumnFitter::SectionResized(int oldSize, int newSize) {
    if (fitting_)
        return;
    if (dragging_)
        userSized_ = true;
    else if (oldSize == 0 || newSize == 0) // a column shown or hidden
        QMetaObject::invokeMethod(this, &ColumnFitter::Fit, Qt::QueuedConnection);
}

bool ColumnFitter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_.viewport() && event->type() == QEvent::Resize)
        Fit();
    else if (event->type() == QEvent::MouseButtonPress)
        dragging_ = true;
    else if (event->type() == QEvent::MouseButtonRelease)
        dragging_ = false;
    return QObject::eventFilter(watched, event);
}

} // namespace vorel
