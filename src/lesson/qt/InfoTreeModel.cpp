/*
 * Presents the lesson's paragraph tree as a Qt item model whose indexes carry the LinkNode itself
 * as their internal pointer; the root node maps to the invalid index, and a node's row is its
 * Index. index() walks sibling Next links and keeps the node it found last in lastNode_ to shorten
 * the next walk, so every structural change must drop that cache. As a lesson observer, the model
 * turns the document's begin and end calls into Qt's begin/end reset, insert and remove calls, and
 * its change calls into dataChanged. multiLine_ holds the leaf paragraphs found at construction
 * and at each reset; removals prune it, and insertions do not add to it.
 */
#include "lesson/qt/InfoTreeModel.h"

#include "foundation/qt/QtText.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonDocument.h"

namespace vorel {

InfoTreeModel::InfoTreeModel(LessonDocument& lesson, QObject* parent)
    : QAbstractItemModel(parent), lesson_(lesson) {
    // The leaves are marked before the observer is registered, so the set is filled before the
    // first notice arrives.
    MarkLeaves(Root());
    lesson_.AddObserver(this);
}

// Unregisters so the document makes no further calls into this object once it is gone.
InfoTreeModel::~InfoTreeModel() {
    lesson_.RemoveObserver(this);
}

const LinkNode* InfoTreeModel::Root() const {
    return lesson_.Paragraphs().Root();
}

LinkNode* InfoTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<LinkNode*>(index.internalPointer()) : nullptr;
}

// The row comes straight from node->Index, so Index must match the node's position among its
// siblings.
QModelIndex InfoTreeModel::IndexOf(const LinkNode* node, int column) const {
    if (!node || node == Root())
        return {};
    return createIndex(node->Index, column, const_cast<LinkNode*>(node));
}

QModelIndex InfoTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    const LinkNode* parentNode = parent.isValid() ? NodeOf(parent) : Root();
    if (!parentNode || row >= parentNode->ChildCount)
        return {};
    // Views walk the rows in order: start from the row asked for last when
    // it lies before this one under the same parent.
    const LinkNode* child = parentNode->FirstChild;
    int i = 0;
    // Example: after row 4 was asked for, a request for row 5 under the same parent starts at row
    // 4 and takes one step; a request for row 2 starts again from FirstChild.
    if (lastNode_ && lastNode_->Parent == parentNode && lastNode_->Index <= row) {
        child = lastNode_;
        i = lastNode_->Index;
    }
    // If the Next chain is shorter than ChildCount, child ends as null and an invalid index is
    // returned.
    for (; child && i < row; ++i)
        child = child->Next;
    lastNode_ = child;
    return child ? IndexOf(child, column) : QModelIndex();
}

QModelIndex InfoTreeModel::parent(const QModelIndex& child) const {
    const LinkNode* node = NodeOf(child);
    return node ? IndexOf(node->Parent) : QModelIndex();
}

int InfoTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, so cells in the other columns never show rows beneath them.
    if (parent.column() > 0)
        return 0;
    const LinkNode* node = parent.isValid() ? NodeOf(parent) : Root();
    return node ? node->ChildCount : 0;
}

int InfoTreeModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

namespace {

constexpr double kTicksPerSecond = 10'000'000.0;

} // namespace

// Example: 5,000,000 ticks is 0.5 s, so minutes is 0 and the remainder, padded to four characters,
// prints as "0:00.5".
QString InfoTreeModel::ClockText(int64_t ticks) {
    const double seconds = static_cast<double>(ticks) / kTicksPerSecond;
    const int minutes = static_cast<int>(seconds / 60);
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds - minutes * 60.0, 4, 'f', 1,
                                                    QLatin1Char('0'));
}

// Example: start 600,000,000 and end 660,000,000 give "1:00.0–1:06.0 / 6.0 秒", the last figure
// being (end − start) / 10,000,000.
QString InfoTreeModel::TimeText(int64_t start, int64_t end) {
    if (end <= start)
        return ClockText(start);
    return QStringLiteral("%1–%2 / %3 秒")
        .arg(ClockText(start), ClockText(end))
        .arg(static_cast<double>(end - start) / kTicksPerSecond, 0, 'f', 1);
}

QVariant InfoTreeModel::data(const QModelIndex& index, int role) const {
    // Anything with no record behind it, such as an invalid index, gets an empty QVariant.
    const InfoRec1* record = InfoListClass1::Record(NodeOf(index));
    if (!record)
        return {};
    // The multi-line flag is answered for every column of the row.
    if (role == MultiLineRole)
        return IsMultiLine(NodeOf(index));
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case DescriptionColumn:
        return QtText::ToQString(record->Description);
    case ForeignTextColumn:
        // ColumnFlags bit 1 shows the foreign text and bit 2 the translation; a cleared bit yields
        // an empty string rather than an empty variant.
        return (lesson_.ColumnFlags() & 1u) ? QtText::ToQString(record->ForeignText) : QString();
    case TranslationColumn:
        return (lesson_.ColumnFlags() & 2u) ? QtText::ToQString(record->Translation) : QString();
    case TimeColumn:
        return TimeText(record->StartPos, record->EndPos);
    default:
        return {};
    }
}

QVariant InfoTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case DescriptionColumn:
        return QStringLiteral(" 说明");
    case ForeignTextColumn:
        return QStringLiteral(" 外语原文");
    case TranslationColumn:
        return QStringLiteral(" 中文翻译");
    case TimeColumn:
        return QStringLiteral(" 时间");
    default:
        return {};
    }
}

Qt::ItemFlags InfoTreeModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// The cache and the leaf set are cleared inside the reset because they hold pointers to nodes the
// reset may replace.
void InfoTreeModel::BeginReset() {
    beginResetModel();
    lastNode_ = nullptr;
    multiLine_.clear();
}

// The leaves are marked again before endResetModel, so views that query data right after the reset
// find the flags already in place.
void InfoTreeModel::EndReset() {
    MarkLeaves(Root());
    lastNode_ = nullptr;
    endResetModel();
}

void InfoTreeModel::MarkLeaves(const LinkNode* top) {
    LinkTreeClass::WalkSubtree(top, [this](const LinkNode* node, int32_t depth) {
        // Depth 0 is the top node itself; only the nodes below it that have no children are
        // marked.
        if (depth > 0 && !node->FirstChild)
            multiLine_.insert(node);
        return true;
    });
}

void InfoTreeModel::ForgetSubtree(const LinkNode* top) {
    LinkTreeClass::WalkSubtree(top, [this](const LinkNode* node, int32_t) {
        multiLine_.erase(node);
        return true;
    });
}

void InfoTreeModel::BeginInsert(LinkNode* parent, int32_t row) {
    beginInsertRows(IndexOf(parent), row, row);
    lastNode_ = nullptr;
}

void InfoTreeModel::EndInsert() {
    lastNode_ = nullptr;
    endInsertRows();
}

// Forgets the whole removed subtree while its nodes still exist, so none of their addresses stays
// in the set.
void InfoTreeModel::BeginRemove(LinkNode* node) {
    beginRemoveRows(IndexOf(node->Parent), node->Index, node->Index);
    lastNode_ = nullptr;
    ForgetSubtree(node);
}

void InfoTreeModel::EndRemove() {
    lastNode_ = nullptr;
    endRemoveRows();
}

// One row, spanning columns 0 through TimeColumn; the root has no row and is skipped.
void InfoTreeModel::ParagraphChanged(LinkNode* node) {
    if (node && node != Root())
        Q_EMIT dataChanged(IndexOf(node, 0), IndexOf(node, TimeColumn));
}

void InfoTreeModel::ColumnFlagsChanged() {
    TextColumnsChanged({});
}

// Recurses over the whole tree and emits one dataChanged per parent covering columns 1 and 2 of
// all its rows; a parent with no rows ends the recursion.
void InfoTreeModel::TextColumnsChanged(const QModelIndex& parent) {
    const int rows = rowCount(parent);
    if (rows == 0)
        return;
    Q_EMIT dataChanged(index(0, ForeignTextColumn, parent),
                       index(rows - 1, TranslationColumn, parent));
    for (int row = 0; row < rows; ++row)
        TextColumnsChanged(index(row, 0, parent));
}

} // namespace vorel
