#include "net/qt/HTTPForm.h"

#include "foundation/qt/QtText.h"
#include "net/ProgressTexts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>

namespace vorel {

namespace {

// Server text is shown as it is, never interpreted as rich text.
void PlaceLabel(QLabel& label, const QString& text, int left, int top, int width) {
    label.setTextFormat(Qt::PlainText);
    label.setText(text);
    label.move(left, top);
    if (width > 0)
        label.setFixedWidth(width);
    else
        label.setMinimumWidth(HTTPForm::kWidth - left - 10);
}

} // namespace

HTTPForm::HTTPForm(std::string_view task)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(kWidth, kHeight);
    // The application's title is kept as the application name (Qt's display
    // name would be appended to every caption on some platforms).
    setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - 下载信息"));

    PlaceLabel(taskCaption_, QStringLiteral("任务："), 20, 44, 60);
    PlaceLabel(taskLabel_, QtText::ToQString(task), 68, 44, 0);
    PlaceLabel(statusCaption_, QStringLiteral("状态："), 20, 74, 60);
    PlaceLabel(statusLabel_, QString(), 68, 74, 0);
    progressBar_.setGeometry(10, 102, 400, progressBar_.sizeHint().height());
    progressBar_.setRange(0, 100);
    progressBar_.setValue(0);
    progressBar_.setAccessibleName(QStringLiteral("传输进度"));
    PlaceLabel(progressLabel_, QString(), 10, 134, 0);
    cancelButton_.setText(QStringLiteral("取消"));
    cancelButton_.adjustSize();
    cancelButton_.move((kWidth - cancelButton_.width()) / 2, 190);
    connect(&cancelButton_, &QPushButton::clicked, this, [this] {
        cancelled_ = true;
        cancelButton_.setEnabled(false);
    });
}

HTTPForm::~HTTPForm() {
    finished_ = true;
    close();
}

void HTTPForm::ShowStatus(uint32_t code) {
    statusLabel_.setText(QtText::ToQString(ProgressTexts::StatusText(code)));
    QCoreApplication::processEvents();
}

void HTTPForm::ShowBytes(const std::string& text, int64_t done, int64_t total) {
    if (total != 0)
        progressBar_.setValue(ProgressTexts::Percent(done, total));
    progressLabel_.setText(QtText::ToQString(text));
    QCoreApplication::processEvents();
}

void HTTPForm::ShowDownloadProgress(int64_t received, int64_t total) {
    ShowBytes(ProgressTexts::DownloadText(received, total), received, total);
}

void HTTPForm::ShowUploadProgress(int64_t sent, int64_t total) {
    ShowBytes(ProgressTexts::UploadText(sent, total), sent, total);
}

bool HTTPForm::CancelRequested() {
    QCoreApplication::processEvents();
    return cancelled_;
}

void HTTPForm::closeEvent(QCloseEvent* event) {
    // Only the end of the transfer closes the window; a request to close it
    // (the program being ended) cancels the transfer, which then ends.
    if (finished_) {
        event->accept();
        return;
    }
    cancelled_ = true;
    event->ignore();
}

void HTTPForm::keyPressEvent(QKeyEvent* event) {
    // Escape would close a dialog; only the button cancels the transfer.
    event->accept();
}

} // namespace vorel
