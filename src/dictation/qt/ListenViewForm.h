#pragma once

#include <QDialog>

class QLabel;
class QToolButton;

namespace vorel {

class ListenViewTree;
class ObjectDBMSClass;

// The modal record viewer: five tool buttons over the record list and a
// line that explains the marks of the scored answers.
class ListenViewForm : public QDialog {
    Q_OBJECT

public:
    ListenViewForm(QWidget* owner, ObjectDBMSClass& dbms);
    ~ListenViewForm() override;

    ListenViewTree& Tree() const { return *tree_; }
    // Right after a dictation was saved: the newest record chosen and its
    // score over the list, so the learner sees how it went at once.
    void ShowSavedResult();

    QLabel* ResultLabel = nullptr;

    QToolButton* ExitButton = nullptr;
    QToolButton* DeleteButton = nullptr;
    QToolButton* DeleteAllButton = nullptr;
    QToolButton* NewerButton = nullptr;
    QToolButton* OlderButton = nullptr;

private:
    QToolButton* AddButton(int image, const QString& hint);
    // Runs a button's action; a failure is shown and the viewer stays.
    template <typename Action> void Guarded(Action action);

    ListenViewTree* tree_;
};

} // namespace vorel
