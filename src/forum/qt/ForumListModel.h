#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorel {

// A forum list (topics or replies) as rows of plain text. The texts are
// converted once per reload, not on every paint.
class ForumListModel : public QAbstractTableModel {
public:
    using Count = std::function<int32_t()>;
    using Cell = std::function<const std::string&(int32_t row, int column)>;

    // Longer texts are cut for display: laying out megabytes of wrapped text
    // would freeze the window.
    static constexpr qsizetype kMaxShownChars = 20000;

    // Column 0 is empty; cell is asked for the columns after it.
    ForumListModel(QStringList headers, Count count, Cell cell, QObject* parent = nullptr);

    // Runs change, which rewrites the list, inside a model reset. The rows
    // follow the list even when change raises.
    void Reload(const std::function<void()>& change);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void Fill();

    QStringList headers_;
    Count count_;
    Cell cell_;
    std::vector<QString> texts_; // row by row, one per column
};

} // namespace vorel
