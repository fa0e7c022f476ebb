#pragma once

#include "lesson/CatalogObserver.h"

#include <QAbstractItemModel>

namespace vorel {

class DirTreeLogic;
struct LinkNode;

// The catalog as two columns, " 分类" (name) and " 说明" (description). The
// loaded lesson's row carries a checked mark, no other row any mark. Each
// index points at its node of the catalog tree.
class DirItemModel : public QAbstractItemModel, public CatalogObserver {
    Q_OBJECT
public:
    explicit DirItemModel(DirTreeLogic& logic, QObject* parent = nullptr);
    ~DirItemModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;

    LinkNode* Node(const QModelIndex& index) const;
    QModelIndex IndexOf(LinkNode* node, int column = 0) const;

    void BeginReset() override;
    void EndReset() override;
    void BeginInsertTopLevel(int32_t row) override;
    void EndInsertTopLevel() override;
    void MarkChanged(LinkNode* node) override;

private:
    LinkNode* NodeOrRoot(const QModelIndex& index) const;

    DirTreeLogic& logic_;
};

} // namespace vorel
