#pragma once

#include <QObject>

#include <vector>

class QTreeView;

namespace vorel {

// Keeps a tree view's text columns within its width until the learner sizes
// a column: they shrink in proportion to their preferred widths (down to a
// least width) instead of pushing the last column out behind a horizontal
// scroll bar; the other columns keep their widths, and the header's last
// column grows into what room is left.
class ColumnFitter : public QObject {
public:
    struct Column {
        int logical;
        int preferred;
    };

    ColumnFitter(QTreeView& view, std::vector<Column> columns, int least);

    void Fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SectionResized(int oldSize, int newSize);
    const Column* Find(int logical) const;

    QTreeView& view_;
    std::vector<Column> columns_;
    int least_;
    bool fitting_ = false;
    bool dragging_ = false;
    bool userSized_ = false; // the learner sized a column: fitting ends
};

} // namespace vorel
