#pragma once

#include <QTreeView>

namespace vorel {

class ListenViewModel;
class ObjectDBMSClass;

// The record list of the viewer: records newest first, ten a page, each
// with its foreign-text and answer lines, answers scored word by word.
class ListenViewTree : public QTreeView {
    Q_OBJECT

public:
    // Opens the record table for the tree's life; TopIndex starts at the
    // newest record. Nothing is shown until Reload.
    ListenViewTree(QWidget* owner, ObjectDBMSClass& dbms);
    ~ListenViewTree() override;

    ListenViewModel& Model() const { return *model_; }
    int TopIndex() const;

    // The line the user chose: the focused line when it is selected too (a
    // view gives a line the focus by itself when it gets the keyboard).
    QModelIndex ChosenNode() const;

    void Reload(int start);
    // node: a record line or one of its lines; an invalid index does nothing.
    void DeleteRecord(const QModelIndex& node);
    void DeleteAll();
    bool OlderPage();
    bool NewerPage();

private:
    static constexpr int kDateWidth = 150;

    void Shown();
    template <typename Change> auto ShowAfter(Change change);

    ListenViewModel* model_;
};

} // namespace vorel
