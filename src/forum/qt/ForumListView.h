#pragma once

#include <QTreeView>

#include <functional>
#include <span>

namespace vorel {

class ForumListModel;
class ForumPaging;

// A forum list (topics or replies) shown one row per entry, paged through
// the server. Failures raise; the view then shows exactly the entries read
// so far.
class ForumListView : public QTreeView {
    Q_OBJECT
public:
    ForumListModel& Model() { return *model_; }
    const ForumPaging& Paging() const { return paging_; }

    void Refresh();
    void PreviousPage();
    void NextPage();

Q_SIGNALS:
    // After every refresh, also one that failed.
    void Refreshed();

protected:
    // paging may still be under construction; it is used only after Install.
    ForumListView(ForumPaging& paging, QWidget* parent);

    // Shows model with the given column widths and the common list looks;
    // stretchColumn takes the width the others leave in the window.
    void Install(ForumListModel* model, std::span<const int> widths, int stretchColumn);

private:
    void Reload(const std::function<void()>& change);
    void FitColumns();

    ForumPaging& paging_;
    ForumListModel* model_ = nullptr;
    int stretchColumn_ = -1;
};

} // namespace vorel
