/*
 * Exposes the dictation records held by a ListenPagerClass as a two-level Qt item model. Top-level
 * rows are the pager's records, and each record's children are its display lines. The internal id
 * of an index encodes which level it is on, and index, parent and data all decode that id. Every
 * call that changes the pager's contents runs inside a model reset, so attached views drop their
 * stale indexes before the rows change.
 */
#include "dictation/qt/ListenViewModel.h"

#include "foundation/DateTime.h"
#include "foundation/Exception.h"
#include "foundation/qt/QtText.h"
#include "foundation/qt/ReadableColour.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

#include <type_traits>

namespace vorel {

namespace {

// Child rows carry their record's row + 1; record rows carry 0.
constexpr quintptr kRecordId = 0;

// Base colours for answer lines and for the damaged-record notice; each use passes them through
// ReadableColour::On together with the palette's Base colour.
const QColor kAnswerColour(48, 44, 50);
const QColor kDamagedColour(192, 0, 0);

} // namespace

ListenViewModel::ListenViewModel(ObjectDBMSClass& dbms, QObject* parent)
    : QAbstractItemModel(parent), pager_(std::make_unique<ListenPagerClass>(dbms)) {}

ListenViewModel::~ListenViewModel() = default;

QModelIndex ListenViewModel::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, kRecordId);
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

// Reverses the id scheme from index: id 5 gives the record at row 4, column 0. An id of 0 means a
// top-level row, whose parent is the invalid root.
QModelIndex ListenViewModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kRecordId)
        return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kRecordId);
}

// Only column 0 of a record row has children. Lines (id above 0) and the other record columns
// report 0, which keeps the tree two levels deep.
int ListenViewModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return pager_->Count();
    if (parent.internalId() != kRecordId || parent.column() != 0)
        return 0;
    return static_cast<int>(pager_->Lines(parent.row()).Lines.size());
}

int ListenViewModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

QVariant ListenViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case DateColumn:
        return QStringLiteral(" 时间");
    case TextColumn:
        return QStringLiteral(" 内容");
    case ScoreColumn:
        return QStringLiteral(" 评分");
    default:
        return {};
    }
}

// Sends record rows and line rows to separate builders; a line's record row is its id minus one.
QVariant ListenViewModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (index.internalId() == kRecordId)
        return RecordData(index.row(), index.column(), role);
    return LineData(static_cast<int>(index.internalId() - 1), index.row(), index.column(), role);
}

// A date the decoder rejects is shown as "?" instead of raising into the view.
QString ListenViewModel::RecordDate(double dictationDate) {
    DateTimeParts parts;
    try {
        parts = DateTime::Decode(dictationDate);
    } catch (const Exception&) {
        return QStringLiteral("?");
    }
    // The form the forum lists its dates in, whatever the desktop's locale.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d", parts.Year, parts.Month, parts.Day,
                             parts.Hour, parts.Minute);
}

// Asks the pager for both the record and its line set on every call, for each role.
QVariant ListenViewModel::RecordData(int row, int column, int role) const {
    const ListenItemClass& record = pager_->Record(row);
    const ListenPagerClass::Shown& shown = pager_->Lines(row);
    if (role == KindRole)
        return 0;
    if (role == Qt::DisplayRole) {
        switch (column) {
        case DateColumn:
            return RecordDate(record.GetDictationDate());
        case TextColumn:
            return QtText::ToQString(record.GetLessonTitle());
        // A negative percent means no score is available, so no text is shown for it. A damaged
        // record gets the damaged notice appended, with a space only when a percentage came first;
        // a damaged record with percent -1 shows only the notice.
        case ScoreColumn: {
            QString text;
            const int32_t percent = shown.Percent();
            if (percent >= 0)
                text = QStringLiteral("正确率 %1%").arg(percent);
            if (record.Damaged)
                text +=
                    (text.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("记录损坏");
            return text;
        }
        default:
            return {};
        }
    }
    if (role == Qt::ForegroundRole && column == ScoreColumn && record.Damaged)
        return ReadableColour::On(kDamagedColour, QGuiApplication::palette().color(QPalette::Base));
    if (role == Qt::ToolTipRole && column == ScoreColumn) {
        if (record.Damaged)
            return QStringLiteral("这条听写记录的内容已损坏，只显示能读出的部分");
        return QStringLiteral("听对 %1 个词，原文共 %2 个词")
            .arg(shown.Right)
            .arg(shown.ForeignWords);
    }
    if (role == Qt::ToolTipRole && column == TextColumn)
        return QtText::ToQString(record.GetDictationTitle());
    return {};
}

// Lines pair up as a foreign-text line followed by its answer, so an answer's score sits at
// Scores[line / 2]. For example, answer row 3 uses Scores[1].
QVariant ListenViewModel::LineData(int record, int line, int column, int role) const {
    const DispRec& disp = pager_->Lines(record).Lines.at(static_cast<size_t>(line));
    if (role == KindRole)
        return disp.Kind;
    if (role == Qt::DisplayRole) {
        if (column == DateColumn)
            return disp.Kind == DispRec::kForeignText ? QStringLiteral("原文")
                                                      : QStringLiteral("听写");
        if (column == TextColumn)
            return QtText::ToQString(disp.Text);
        if (column == ScoreColumn && disp.Kind == DispRec::kAnswer) {
            const AnswerScoreRec& score =
                pager_->Lines(record).Scores.at(static_cast<size_t>(line / 2));
            const int32_t percent = AnswerScoreClass::Percent(score.Right, score.ForeignWords);
            return percent < 0 ? QString() : QStringLiteral("%1%").arg(percent);
        }
        return {};
    }
    // Only answer lines get a colour; for every other line the invalid QVariant leaves the colour
    // to the view.
    if (role == Qt::ForegroundRole) {
        // Other lines in the palette's own text colour, dark or light.
        if (disp.Kind != DispRec::kAnswer)
            return {};
        return ReadableColour::On(kAnswerColour, QGuiApplication::palette().color(QPalette::Base));
    }
    if (role == Qt::ToolTipRole && column == TextColumn && disp.Kind == DispRec::kAnswer) {
        const AnswerScoreRec& score =
            pager_->Lines(record).Scores.at(static_cast<size_t>(line / 2));
        return QStringLiteral("听对 %1，听错 %2，漏听 %3，多写 %4")
            .arg(score.Right)
            .arg(score.Wrong)
            .arg(score.Missed)
            .arg(score.Extra);
    }
    return {};
}

// The kind comes through data() with KindRole, so the result is null for record rows, foreign-text
// lines and the invalid index.
const AnswerScoreRec* ListenViewModel::Score(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == kRecordId ||
        index.data(KindRole).toInt() != DispRec::kAnswer)
        return nullptr;
    const auto record = static_cast<int>(index.internalId() - 1);
    return &pager_->Lines(record).Scores.at(static_cast<size_t>(index.row() / 2));
}

// The foreign text is the row just above the answer, because Score has already confirmed this is
// an answer row. Answer row 3 is paired with row 2 and with Scores[1].
std::vector<AnswerPieceRec> ListenViewModel::Pieces(const QModelIndex& index) const {
    const AnswerScoreRec* score = Score(index);
    if (!score)
        return {};
    const auto record = static_cast<int>(index.internalId() - 1);
    const auto& lines = pager_->Lines(record).Lines;
    const auto answer = static_cast<size_t>(index.row());
    return AnswerScoreClass::Pieces(lines.at(answer - 1).Text, lines.at(answer).Text, *score);
}

// Keeps beginResetModel and endResetModel paired even when the change throws; the exception is
// rethrown after the reset ends. When the change returns a value, it is passed back to the caller
// after the reset.
template <typename Change> auto ListenViewModel::Reset(Change change) {
    beginResetModel();
    try {
        if constexpr (std::is_void_v<decltype(change())>) {
            change();
            endResetModel();
        } else {
            auto result = change();
            endResetModel();
            return result;
        }
    } catch (...) {
        endResetModel();
        throw;
    }
}

void ListenViewModel::Reload(int start) {
    Reset([&] { pager_->Reload(start); });
}

// A record row supplies its own row, and a line supplies its record's row through its id, so
// either kind of index deletes the same record.
void ListenViewModel::DeleteRecord(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const int row =
        index.internalId() == kRecordId ? index.row() : static_cast<int>(index.internalId() - 1);
    Reset([&] { pager_->DeleteRecord(row); });
}

void ListenViewModel::DeleteAll() {
    Reset([&] { pager_->DeleteAll(); });
}

bool ListenViewModel::OlderPage() {
    return Reset([&] { return pager_->OlderPage(); });
}

// Returns before starting a reset when the top index is already at or past the last record index
// (RecordCount minus one), so the view's current index and expanded rows stay as they are.
bool ListenViewModel::NewerPage() {
    // Nothing newer: the rows and the focus stay as they are.
    if (pager_->TopIndex() >= pager_->RecordCount() - 1)
        return false;
    return Reset([&] { return pager_->NewerPage(); });
}

} // namespace vorel
