/*
 * Builds the dialog for a new catalog entry: four editable rows for name, description, info file
 * and audio file, two "..." buttons that open a file chooser, four read-only fields and OK/Cancel.
 * Each browse button goes through Choose and the replaceable chooser_. A chosen file stores its
 * full path in infoPath_ or audioPath_ and puts only its file name in the matching edit. Input
 * then reads the edits' texts as local text and converts the two stored paths with
 * QFile::encodeName.
 */
#include "lesson/qt/DirForm.h"

#include "foundation/qt/QtText.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorel {

namespace {

// No caption and no start directory; Qt returns an empty string when the user cancels, which
// Choose treats as no choice.
QString DefaultChooser(QWidget* owner, const QString& filters) {
    return QFileDialog::getOpenFileName(owner, QString(), QString(), filters);
}

} // namespace

QString DirForm::InfoFilters() {
    // Entries are separated by ";;". Qt filters by the patterns in the trailing parentheses, so
    // the first parenthesised part is only shown as description text.
    return QStringLiteral("信息文件(*.Info) (*.info);;全部文件(*.*) (*)");
}

QString DirForm::AudioFilters() {
    return QStringLiteral("音频文件(*.mp3) (*.mp3);;全部文件(*.*) (*)");
}

// chooser_ starts as the plain open dialog, so the browse buttons work even if SetFileChooser is
// never called.
DirForm::DirForm(QWidget* owner) : QDialog(owner), chooser_(DefaultChooser) {
    setWindowTitle(QStringLiteral("新建目录项"));
    auto* grid = new QGridLayout;
    // A label's buddy is what a screen reader announces for the edit.
    auto caption = [this](const QString& text, QWidget* buddy) {
        auto* label = new QLabel(text, this);
        label->setBuddy(buddy);
        return label;
    };
    // The edit spans columns 1 to 3, the width of two label/field pairs in the rows below, which
    // leaves column 4 for the browse buttons.
    auto addRow = [&](int row, const QString& label, QLineEdit* edit) {
        grid->addWidget(caption(label, edit), row, 0);
        grid->addWidget(edit, row, 1, 1, 3);
    };
    nameEdit_ = new QLineEdit(this);
    descriptionEdit_ = new QLineEdit(this);
    infoFileEdit_ = new QLineEdit(this);
    audioFileEdit_ = new QLineEdit(this);
    addRow(0, QStringLiteral("名称"), nameEdit_);
    addRow(1, QStringLiteral("说明"), descriptionEdit_);
    addRow(2, QStringLiteral("信息文件"), infoFileEdit_);
    addRow(3, QStringLiteral("音频文件"), audioFileEdit_);
    auto* infoBrowse = new QPushButton(QStringLiteral("..."), this);
    auto* audioBrowse = new QPushButton(QStringLiteral("..."), this);
    // "..." would be read out as dots.
    infoBrowse->setAccessibleName(QStringLiteral("选择信息文件"));
    audioBrowse->setAccessibleName(QStringLiteral("选择音频文件"));
    // Each browse button right after its edit, as the rows show them.
    setTabOrder(infoFileEdit_, infoBrowse);
    setTabOrder(audioFileEdit_, audioBrowse);
    grid->addWidget(infoBrowse, 2, 4);
    grid->addWidget(audioBrowse, 3, 4);
    connect(infoBrowse, &QPushButton::clicked, this, &DirForm::ChooseInfoFile);
    connect(audioBrowse, &QPushButton::clicked, this, &DirForm::ChooseAudioFile);

    // Owner, visits and the two times are shown for information only; the
    // program never fills or reads them.
    const QString pairs[2][2] = {{QStringLiteral("所有人"), QStringLiteral("访问量")},
                                 {QStringLiteral("创建时间"), QStringLiteral("访问时间")}};
    // Rows 4 and 5 each hold two label/field pairs, in columns 0–1 and 2–3. For example, row 1,
    // side 1 puts "访问时间" at grid (5,2) and its field at (5,3).
    for (int row = 0; row < 2; ++row)
        for (int side = 0; side < 2; ++side) {
            auto* edit = new QLineEdit(this);
            edit->setReadOnly(true);
            grid->addWidget(caption(pairs[row][side], edit), 4 + row, 2 * side);
            grid->addWidget(edit, 4 + row, 2 * side + 1);
        }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addWidget(buttons);
    resize(450, 270);
}

// An empty result leaves both the stored path and the edit untouched, so an earlier choice
// survives a cancelled dialog.
void DirForm::Choose(const QString& filters, QLineEdit* edit, QString& path) {
    const QString chosen = chooser_(this, filters);
    if (chosen.isEmpty())
        return;
    path = chosen;
    // The edit shows only the last path component: a file ending in lesson.mp3 shows "lesson.mp3",
    // while path keeps the whole path.
    edit->setText(QFileInfo(chosen).fileName());
}

void DirForm::ChooseInfoFile() {
    Choose(InfoFilters(), infoFileEdit_, infoPath_);
}

void DirForm::ChooseAudioFile() {
    Choose(AudioFilters(), audioFileEdit_, audioPath_);
}

DirEntryInput DirForm::Input() const {
    DirEntryInput input;
    // The texts are converted to local text, but the paths are converted to file-system bytes
    // below.
    input.Name = QtText::FromQString(nameEdit_->text());
    input.Description = QtText::FromQString(descriptionEdit_->text());
    input.InfoFileName = QtText::FromQString(infoFileEdit_->text());
    input.AudioFileName = QtText::FromQString(audioFileEdit_->text());
    // A path stays empty until a file is chosen through Choose; text typed into the file-name
    // edits never changes it.
    input.InfoPath = QFile::encodeName(infoPath_).toStdString();
    input.AudioPath = QFile::encodeName(audioPath_).toStdString();
    return input;
}

} // namespace vorel
