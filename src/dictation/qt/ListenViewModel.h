#pragma once

#include "dictation/ListenPagerClass.h"

#include <QAbstractItemModel>

#include <memory>

namespace vorel {

class ObjectDBMSClass;

// The viewer's rows: one top-level row per record on show (date, lesson,
// score) with two child rows per answer (foreign text, answer). Every change
// goes through the pager inside a model reset.
class ListenViewModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Column { DateColumn = 0, TextColumn = 1, ScoreColumn = 2, ColumnCount = 3 };
    // Kind of a child row (DispRec::kForeignText or kAnswer); 0 for a record.
    static constexpr int KindRole = Qt::UserRole + 1;

    ListenViewModel(ObjectDBMSClass& dbms, QObject* parent = nullptr);
    ~ListenViewModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    ListenPagerClass& Pager() { return *pager_; }
    // The score of an answer row, null for any other index.
    const AnswerScoreRec* Score(const QModelIndex& index) const;
    std::vector<AnswerPieceRec> Pieces(const QModelIndex& index) const;

    void Reload(int start);
    // Deletes the record of index (a record row or one of its lines).
    void DeleteRecord(const QModelIndex& index);
    void DeleteAll();
    bool OlderPage();
    bool NewerPage();

    static QString RecordDate(double dictationDate);

private:
    template <typename Change> auto Reset(Change change);
    QVariant RecordData(int row, int column, int role) const;
    QVariant LineData(int record, int line, int column, int role) const;

    std::unique_ptr<ListenPagerClass> pager_;
};

} // namespace vorel
