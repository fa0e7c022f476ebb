#include "dictation/qt/ListenViewTree.h"

#include "dictation/qt/ListenViewModel.h"
#include "dictation/qt/ScoredAnswerDelegate.h"

#include <QHeaderView>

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
    header()->setStretchLastSection(false);
    setColumnWidth(ListenViewModel::DateColumn, 150);
    setColumnWidth(ListenViewModel::TextColumn, 500);
    setColumnWidth(ListenViewModel::ScoreColumn, 110);
}

ListenViewTree::~ListenViewTree() = default;

int ListenViewTree::TopIndex() const {
    return model_->Pager().TopIndex();
}

// The answers are what the viewer is for: every record opens.
void ListenViewTree::Shown() {
    expandAll();
    if (model_->rowCount() > 0)
        setCurrentIndex(model_->index(0, 0));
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
