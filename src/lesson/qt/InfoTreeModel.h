#pragma once

#include "lesson/LessonObserver.h"

#include <QAbstractItemModel>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

namespace vorel {

class LessonDocument;
struct LinkNode;

// A lesson's paragraph tree as an item model: one row per paragraph, the
// same shape as the tree, four columns (description, foreign text,
// translation, time). The document tells it before and after every change.
class InfoTreeModel : public QAbstractItemModel, private LessonObserver {
    Q_OBJECT
public:
    enum Column {
        DescriptionColumn = 0,
        ForeignTextColumn = 1,
        TranslationColumn = 2,
        TimeColumn = 3,
        ColumnCount = 4
    };
    // True for the rows whose texts wrap (paragraphs without children at
    // the last load).
    static constexpr int MultiLineRole = Qt::UserRole + 1;

    explicit InfoTreeModel(LessonDocument& lesson, QObject* parent = nullptr);
    ~InfoTreeModel() override;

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

    bool IsMultiLine(const LinkNode* node) const { return multiLine_.count(node) != 0; }

    // "0:01.0–0:03.5 / 2.5 秒" for a paragraph from start to end (100 ns
    // units); the start alone when the end is not after it.
    static QString TimeText(int64_t start, int64_t end);
    // "1:02.5": minutes and seconds to a tenth, for a position in 100 ns units.
    static QString ClockText(int64_t ticks);

private:
    // LessonObserver; after a reset the rows of paragraphs without children
    // are multi-line.
    void BeginReset() override;
    void EndReset() override;
    void BeginInsert(LinkNode* parent, int32_t row) override;
    void EndInsert() override;
    void BeginRemove(LinkNode* node) override;
    void EndRemove() override;
    void ParagraphChanged(LinkNode* node) override;
    void ColumnFlagsChanged() override;

    const LinkNode* Root() const;
    void MarkLeaves(const LinkNode* node);
    void ForgetSubtree(const LinkNode* node);
    void TextColumnsChanged(const QModelIndex& parent);

    LessonDocument& lesson_;
    std::unordered_set<const LinkNode*> multiLine_;
    // The node index() found last; dropped on every change of the tree.
    mutable const LinkNode* lastNode_ = nullptr;
};

} // namespace vorel
