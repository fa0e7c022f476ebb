#include "dictation/qt/ListenViewTree.h"

#include "dictation/qt/ListenViewModel.h"
#include "dictation/qt/ScoredAnswerDelegate.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>

namespace vorel {

ListenViewTree::ListenViewTree(QWidget* owner, ObjectDBMSClass& dbms)
    : QTreeView(owner), model_(new ListenViewModel(dbms, this)) {
    QFont font = this->font();
    font.setPointSize(10);
    setFont(font);
    setModel(model_);
    setItemDelegate(new ScoredAnswerDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setVisible(true);
    // The date and the score are short and never cut; the text takes the rest.
    header()->setStretchLastSection(false);
    setColumnWidth(ListenViewModel::DateColumn, kDateWidth);
    setColumnWidth(ListenViewModel::TextColumn, 500);
    header()->setSectionResizeMode(ListenViewModel::TextColumn, QHeaderView::Stretch);
    header()->setSectionResizeMode(ListenViewModel::ScoreColumn, QHeaderView::ResizeToContents);
}

ListenViewTree::~ListenViewTree() = default;

int ListenViewTree::TopIndex() const {
    return model_->Pager().TopIndex();
}

// The answers are what the viewer is for: every record opens. No line gets
// the focus: a deletion always needs a record the user chose.
void ListenViewTree::Shown() {
    expandAll();
    // The date's length depends on the system's formats: never cut it.
    setColumnWidth(ListenViewModel::DateColumn,
                   std::max(kDateWidth, sizeHintForColumn(ListenViewModel::DateColumn) + 8));
}

QModelIndex ListenViewTree::ChosenNode() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel()->isSelected(current))
        return {};
    return current;
}

// A failed change still reset the rows: they open again either way.
template <typename Change> auto ListenViewTree::ShowAfter(Change change) {
    struct OnExit {
        ListenViewTree* tree;
        ~OnExit() { tree->Shown(); }
    } onExit{this};
    return change();
}

void ListenViewTree::Reload(int start) {
    ShowAfter([&] { model_->Reload(start); });
}

void ListenViewTree::DeleteRecord(const QModelIndex& node) {
    if (!node.isValid())
        return;
    ShowAfter([&] { model_->DeleteRecord(node); });
}

void ListenViewTree::DeleteAll() {
    model_->DeleteAll();
}

bool ListenViewTree::OlderPage() {
    return ShowAfter([&] { return model_->OlderPage(); });
}

bool ListenViewTree::NewerPage() {
    const bool moved = model_->NewerPage();
    if (moved)
        Shown();
    return moved;
}

} // namespace vorel
