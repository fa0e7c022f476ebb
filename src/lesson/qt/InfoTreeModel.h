#pragma once

#include "lesson/InfoRec1.h"

#include <QAbstractItemModel>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

namespace vorel {

class InfoListClass1;
struct LinkNode;

// The paragraph tree as an item model: one row per paragraph, the same shape
// as the tree, three columns (description, foreign text, translation). Every
// change of the tree goes through the model so that views stay in step.
class InfoTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { DescriptionColumn = 0, ForeignTextColumn = 1, TranslationColumn = 2 };
    // True for the rows whose texts wrap (paragraphs without children at
    // the last load).
    static constexpr int MultiLineRole = Qt::UserRole + 1;

    explicit InfoTreeModel(InfoListClass1& paragraphs, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    LinkNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const LinkNode* node, int column = 0) const;

    // Runs change (which replaces the whole tree) inside one reset; the rows
    // of paragraphs without children become multi-line.
    void Rebuild(const std::function<void()>& change);
    // Appends a child of parent (null: top level) or places the paragraph
    // before or after reference.
    LinkNode* AddParagraph(LinkNode* parent, const InfoRec1& values);
    LinkNode* InsertParagraph(LinkNode* reference, bool after, const InfoRec1& values);
    // Deletes the paragraph with its subtree.
    void DeleteParagraph(LinkNode* node);
    // The paragraph's texts changed.
    void ParagraphChanged(LinkNode* node);

    uint32_t ColumnFlags() const { return columnFlags_; }
    void SetColumnFlags(uint32_t flags);

    bool IsMultiLine(const LinkNode* node) const { return multiLine_.count(node) != 0; }

private:
    const LinkNode* Root() const;
    void MarkLeaves(const LinkNode* node);
    void ForgetSubtree(const LinkNode* node);
    void TextColumnsChanged(const QModelIndex& parent);

    InfoListClass1& paragraphs_;
    uint32_t columnFlags_ = 3;
    std::unordered_set<const LinkNode*> multiLine_;
    // The node index() found last; dropped on every change of the tree.
    mutable const LinkNode* lastNode_ = nullptr;
};

} // namespace vorel
