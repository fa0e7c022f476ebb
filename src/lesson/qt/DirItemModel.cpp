/*
 * Presents the catalog tree owned by DirTreeLogic through Qt's item model. Each valid index
 * carries its LinkNode as the internal pointer, and the catalog root maps to the invalid index.
 * Row numbers come from the node's Index, and row counts from its ChildCount. The model registers
 * itself as the logic's observer for its whole lifetime. The logic then drives resets, top-level
 * insertions and check-mark changes through the Begin/End and MarkChanged callbacks.
 */
#include "lesson/qt/DirItemModel.h"

#include "foundation/qt/QtText.h"
#include "lesson/DirTreeLogic.h"

namespace vorel {

namespace {

// Catalog texts stay on one line.
QString OneLine(const std::string& local) {
    // Newlines, carriage returns and tabs each become one space, so an entry such as "a\nb" shows
    // as "a b".
    QString text = QtText::ToQString(local);
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    return text;
}

} // namespace

DirItemModel::DirItemModel(DirTreeLogic& logic, QObject* parent)
    : QAbstractItemModel(parent), logic_(logic) {
    // From here on the logic reports its catalog changes to this model.
    logic_.SetObserver(this);
}

DirItemModel::~DirItemModel() {
    // Unregistering keeps the logic from calling back into a destroyed model.
    logic_.SetObserver(nullptr);
}

LinkNode* DirItemModel::Node(const QModelIndex& index) const {
    // The invalid index stands for the root, which has no pointer of its own; NodeOrRoot supplies
    // it.
    return index.isValid() ? static_cast<LinkNode*>(index.internalPointer()) : nullptr;
}

LinkNode* DirItemModel::NodeOrRoot(const QModelIndex& index) const {
    return index.isValid() ? Node(index) : logic_.Catalog().Root();
}

QModelIndex DirItemModel::IndexOf(LinkNode* node, int column) const {
    // Both null and the root map to the invalid index, which Qt uses as the parent of top-level
    // rows.
    if (!node || node == logic_.Catalog().Root())
        return {};
    // node->Index must equal the node's position among its siblings, so that this index agrees
    // with what index() builds from ChildAt.
    return createIndex(node->Index, column, node);
}

QModelIndex DirItemModel::index(int row, int column, const QModelIndex& parent) const {
    // Only columns 0 and 1 exist, and only column-0 indexes have children; a column-1 parent
    // yields no index.
    if (column < 0 || column >= 2 || (parent.isValid() && parent.column() != 0))
        return {};
    LinkNode* child = logic_.Catalog().ChildAt(NodeOrRoot(parent), row);
    if (!child)
        return {};
    return createIndex(row, column, child);
}

QModelIndex DirItemModel::parent(const QModelIndex& child) const {
    const LinkNode* node = Node(child);
    // The parent index is always in column 0, because IndexOf defaults its column to 0.
    return node ? IndexOf(node->Parent) : QModelIndex();
}

int DirItemModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const LinkNode* node = NodeOrRoot(parent);
    return node ? node->ChildCount : 0;
}

int DirItemModel::columnCount(const QModelIndex&) const {
    return 2;
}

bool DirItemModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant DirItemModel::data(const QModelIndex& index, int role) const {
    const LinkNode* node = Node(index);
    const DirRec1* entry = DirListClass1::Record(node);
    // A node without a record, or an invalid index, yields no data in any role.
    if (!entry)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return OneLine(index.column() == 0 ? entry->Name : entry->Description);
    // The check mark is given only in column 0 of the loaded node. Other rows return no check
    // state at all, so they show no check box.
    if (role == Qt::CheckStateRole && index.column() == 0 && node == logic_.LoadedNode())
        return Qt::Checked;
    return {};
}

QVariant DirItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return QStringLiteral(" 分类");
    if (section == 1)
        return QStringLiteral(" 说明");
    return {};
}

Qt::ItemFlags DirItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Marking leaves lets the view skip the expand indicator. No edit flag is ever set.
    if (!hasChildren(index))
        result |= Qt::ItemNeverHasChildren;
    return result;
}

void DirItemModel::BeginReset() {
    beginResetModel();
}

void DirItemModel::EndReset() {
    endResetModel();
}

void DirItemModel::BeginInsertTopLevel(int32_t row) {
    // Only one top-level row is announced, under the invalid (root) parent.
    beginInsertRows({}, row, row);
}

void DirItemModel::EndInsertTopLevel() {
    endInsertRows();
}

void DirItemModel::MarkChanged(LinkNode* node) {
    const QModelIndex changed = IndexOf(node);
    // Only the check-mark role of column 0 is reported as changed; the texts are unchanged.
    Q_EMIT dataChanged(changed, changed, {Qt::CheckStateRole});
}

} // namespace vorel
