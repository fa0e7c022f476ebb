/*
 * Builds the about dialog: the logo beside a column with the title band, version, contact lines, a
 * separator, the operating-system line and a grid of total and available memory, with the button
 * box below. The system facts are read once from SystemInfo while the dialog is built and are not
 * refreshed while it is open. Only the labels whose text comes from code are kept in members, for
 * the accessors in the header.
 */
#include "shell/qt/AboutForm.h"

#include "foundation/qt/ImageList.h"
#include "shell/SystemInfo.h"
#include "shell/qt/OkButtonBox.h"
#include "shell/qt/VorelApplication.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vorel {

namespace {

// Plain text keeps a string supplied by the system from being read as markup; a pointSize of 0 or
// less keeps the label's default font.
QLabel* Line(const QString& text, QWidget* parent, int pointSize = 0) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (pointSize > 0) {
        QFont font = label->font();
        font.setPointSize(pointSize);
        label->setFont(font);
    }
    return label;
}

// The shown text is the target with "mailto:" removed, so a mail link shows just the address;
// every part is HTML-escaped because the label renders rich text.
QLabel* Link(const QString& caption, const QString& target, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("%1<a href=\"%2\">%3</a>")
                       .arg(caption.toHtmlEscaped(), target.toHtmlEscaped(),
                            QString(target).remove(QStringLiteral("mailto:")).toHtmlEscaped()));
    label->setOpenExternalLinks(true);
    QFont font = label->font();
    font.setPointSize(10);
    label->setFont(font);
    return label;
}

} // namespace

AboutForm::AboutForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(VorelApplication::Title() + QStringLiteral(" - 关于"));

    logo_ = new QLabel(this);
    logo_->setPixmap(ImageList::Logo());
    logo_->setFixedSize(64, 64);

    title_ = new QLabel(QStringLiteral("Vorel"), this);
    title_->setMinimumSize(250, 32);
    title_->setAlignment(Qt::AlignCenter);
    // Without autoFillBackground the palette's Window colour is not painted, and the band colour
    // would not appear behind the title.
    title_->setAutoFillBackground(true);
    QPalette band = title_->palette();
    band.setColor(QPalette::Window, QColor(0x2f, 0x6f, 0xb5));
    band.setColor(QPalette::WindowText, Qt::white);
    title_->setPalette(band);
    QFont titleFont = title_->font();
    titleFont.setPointSize(16);
    titleFont.setBold(true);
    title_->setFont(titleFont);

    version_ = Line(QStringLiteral("版本：%1").arg(QString::fromLatin1(kVersion)), this);
    // The text may be empty when the system is unknown; word wrap keeps a long system and kernel
    // name inside the column.
    system_ = Line(QString::fromStdString(SystemInfo::OperatingSystem()), this);
    system_->setWordWrap(true);
    totalMemory_ =
        Line(QString::fromStdString(SystemInfo::FormatKilobytes(SystemInfo::TotalMemory())), this);
    availableMemory_ = Line(
        QString::fromStdString(SystemInfo::FormatKilobytes(SystemInfo::AvailableMemory())), this);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    auto* memory = new QGridLayout;
    memory->addWidget(Line(QStringLiteral("全部物理内存:"), this), 0, 0);
    // The values sit in column 1, right-aligned so the kilobyte figures line up under each other.
    memory->addWidget(totalMemory_, 0, 1, Qt::AlignRight);
    memory->addWidget(Line(QStringLiteral("可用物理内存:"), this), 1, 0);
    memory->addWidget(availableMemory_, 1, 1, Qt::AlignRight);

    auto* text = new QVBoxLayout;
    text->addWidget(Line(QStringLiteral("Vorel 项目组"), this));
    text->addWidget(title_);
    text->addSpacing(6);
    text->addWidget(version_);
    text->addWidget(Line(QStringLiteral("© 2026 Vorel 项目组"), this));
    text->addWidget(
        Link(QStringLiteral("网站："), QStringLiteral("https://vorel.example.org/"), this));
    text->addWidget(
        Link(QStringLiteral("电子邮件："), QStringLiteral("mailto:info@vorel.example.org"), this));
    text->addWidget(Line(QStringLiteral("电话：暂未开通"), this, 10));
    text->addWidget(Line(QStringLiteral("QQ 群：暂未开通"), this, 10));
    text->addWidget(Line(QStringLiteral("微信公众号：暂未开通"), this, 10));
    text->addWidget(separator);
    text->addWidget(system_);
    text->addLayout(memory);
    // The stretch takes any spare height, keeping the lines at the top of a taller dialog.
    text->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(logo_, 0, Qt::AlignTop);
    top->addSpacing(10);
    // Stretch 1 gives the text column all spare width, while the logo keeps its fixed size.
    top->addLayout(text, 1);

    auto* buttons = new OkButtonBox(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    resize(360, 390);
}

} // namespace vorel
