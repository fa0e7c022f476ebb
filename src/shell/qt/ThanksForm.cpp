/*
 * Builds the thanks dialog from labels in a vertical layout: a bold heading, fixed paragraphs, the
 * client's library list kept in libraries_, the server-only list, a clickable Qt link and an OK
 * button box. The library lines come from the credit tables through CreditLines. Every label
 * except the link shows plain text.
 */
#include "shell/qt/ThanksForm.h"

#include "shell/LibraryCredits.h"
#include "shell/qt/OkButtonBox.h"
#include "shell/qt/VorelApplication.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vorel {

namespace {

// Each block wraps its words as plain text, and the 300-pixel minimum width keeps wrapping from
// squeezing it into a narrow column.
QLabel* Block(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMinimumWidth(300);
    return label;
}

// Each credit becomes one line of the form name（licence）：use. Two credits give two lines joined by
// a newline, and an empty table gives an empty string.
QString CreditLines(std::span<const LibraryCredit> credits) {
    QStringList lines;
    for (const LibraryCredit& credit : credits)
        lines << QStringLiteral("%1（%2）：%3")
                     .arg(
                         QString::fromUtf8(credit.name.data(), qsizetype(credit.name.size())),
                         QString::fromUtf8(credit.licence.data(), qsizetype(credit.licence.size())),
                         QString::fromUtf8(credit.use.data(), qsizetype(credit.use.size())));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

ThanksForm::ThanksForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(VorelApplication::Title() + QStringLiteral(" - 致谢"));

    auto* heading = new QLabel(QStringLiteral("致谢："), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);

    auto* link = new QLabel(this);
    // Only this label is rich text, so the anchor becomes a link, which setOpenExternalLinks opens
    // outside the program.
    link->setTextFormat(Qt::RichText);
    link->setText(QStringLiteral("<a href=\"https://www.qt.io/\">https://www.qt.io/</a>"));
    link->setOpenExternalLinks(true);

    auto* buttons = new OkButtonBox(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 16);
    layout->addWidget(heading);
    layout->addWidget(Block(
        QStringLiteral("感谢 Qt 项目的开发者：本程序的窗口、菜单和列表都建立在 Qt 之上。"), this));
    layout->addWidget(Block(QStringLiteral("本程序使用以下自由软件库（括号内为其许可证），"
                                           "谨向它们的作者致谢："),
                            this));
    libraries_ = Block(CreditLines(LibraryCredits::Client()), this);
    layout->addWidget(libraries_);
    layout->addWidget(Block(QStringLiteral("服务器 vorel-server 另外使用：\n") +
                                CreditLines(LibraryCredits::ServerOnly()),
                            this));
    layout->addWidget(Block(QStringLiteral("各库的许可证全文随其软件包提供"
                                           "（Debian 中见 /usr/share/doc/软件包名/copyright）。"
                                           "感谢 GCC 的作者们：本程序由它编译。"),
                            this));
    layout->addWidget(link);
    layout->addStretch();
    layout->addWidget(buttons);
    // The stretch added above keeps the button box at the bottom of this fixed starting size.
    resize(460, 520);
}

} // namespace vorel
