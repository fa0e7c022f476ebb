#include "shell/qt/ThanksForm.h"

#include "shell/qt/OkButtonBox.h"
#include "shell/qt/VorelApplication.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vorel {

namespace {

QLabel* Block(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMinimumWidth(300);
    return label;
}

} // namespace

ThanksForm::ThanksForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(VorelApplication::Title() + QStringLiteral(" - 致谢"));

    auto* heading = new QLabel(QStringLiteral("致谢："), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);

    auto* link = new QLabel(this);
    link->setTextFormat(Qt::RichText);
    link->setText(QStringLiteral("<a href=\"https://www.qt.io/\">https://www.qt.io/</a>"));
    link->setOpenExternalLinks(true);

    auto* buttons = new OkButtonBox(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 16);
    layout->addWidget(heading);
    layout->addWidget(Block(
        QStringLiteral("感谢 Qt 项目的开发者：本程序的窗口、菜单和列表都建立在 Qt 之上。"), this));
    layout->addWidget(
        Block(QStringLiteral("感谢 libmpg123、SDL、libcurl、zlib、ICU 和 GCC 的作者们，"
                             "他们的自由软件让本程序得以解码、播放、联网和编译。"),
              this));
    layout->addWidget(link);
    layout->addStretch();
    layout->addWidget(buttons);
    resize(400, 340);
}

} // namespace vorel
