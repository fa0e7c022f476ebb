/*
 * A table model that caches the display texts of a forum list. Fill asks count and cell for every
 * row and for each column after 0, then converts and trims each text once. The Qt getters read
 * only this cache, and Reload wraps each change of the list in a model reset.
 */
#include "forum/qt/ForumListModel.h"

#include "foundation/qt/QtText.h"

namespace vorel {

ForumListModel::ForumListModel(QStringList headers, Count count, Cell cell, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)), count_(std::move(count)),
      cell_(std::move(cell)) {
    Fill();
}

void ForumListModel::Reload(const std::function<void()>& change) {
    beginResetModel();
    try {
        change();
    } catch (...) {
        Fill();
        endResetModel();
        throw;
    }
    Fill();
    endResetModel();
}

void ForumListModel::Fill() {
    texts_.clear();
    const int32_t rows = count_();
    const int columns = int(headers_.size());
    // Reserves rows × columns: for example, 20 rows and 4 headers give 80 texts, the empty text of
    // column 0 included.
    texts_.reserve(size_t(rows) * size_t(columns));
    for (int32_t row = 0; row < rows; ++row) {
        // Column 0 gets an empty text, so every row stores exactly headers_.size() texts.
        texts_.emplace_back();
        for (int column = 1; column < columns; ++column) {
            QString text = QtText::ToQString(cell_(row, column));
            // For example, a text of 25000 characters keeps its first 20000 and gains an ellipsis.
            if (text.size() > kMaxShownChars) {
                text.truncate(kMaxShownChars);
                text += QStringLiteral("…");
            }
            texts_.push_back(std::move(text));
        }
    }
}

int ForumListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || headers_.isEmpty())
        return 0;
    // Fill stores a fixed number of texts per row, so the row count is the number of texts divided
    // by the number of columns.
    return int(texts_.size() / size_t(headers_.size()));
}

int ForumListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(headers_.size());
}

QVariant ForumListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole)
        return {};
    // Row-major: row 2, column 3 with 4 headers reads texts_[11].
    return texts_[size_t(index.row()) * size_t(headers_.size()) + size_t(index.column())];
}

QVariant ForumListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= headers_.size())
        return {};
    return headers_[section];
}

} // namespace vorel
