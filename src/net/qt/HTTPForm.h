#pragma once

#include "net/TransferProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <string_view>

namespace vorel {

// The progress window of one transfer: task, connection phase and bytes
// moved. It cannot be closed by the user, only cancelled with its "取消"
// button (a close request, as when the program is ended, cancels too), and blocks input to the
// other windows (application-modal) while it is shown, so no second request can be started from
// them. Every update and every poll of the transfer processes pending events so it stays drawn.
class HTTPForm : public QWidget, public TransferProgress {
    Q_OBJECT
public:
    static constexpr int kWidth = 450;
    static constexpr int kHeight = 270;

    // task: local text.
    explicit HTTPForm(std::string_view task);
    ~HTTPForm() override;

    void ShowStatus(uint32_t code) override;
    void ShowDownloadProgress(int64_t received, int64_t total) override;
    void ShowUploadProgress(int64_t sent, int64_t total) override;
    bool CancelRequested() override;

    const QLabel* TaskLabel() const { return &taskLabel_; }
    const QLabel* StatusLabel() const { return &statusLabel_; }
    const QProgressBar* ProgressBar() const { return &progressBar_; }
    const QLabel* ProgressLabel() const { return &progressLabel_; }
    QPushButton* CancelButton() { return &cancelButton_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowBytes(const std::string& text, int64_t done, int64_t total);

    QLabel taskCaption_{this};
    QLabel taskLabel_{this};
    QLabel statusCaption_{this};
    QLabel statusLabel_{this};
    QProgressBar progressBar_{this};
    QLabel progressLabel_{this};
    QPushButton cancelButton_{this};
    bool finished_ = false;
    bool cancelled_ = false;
};

} // namespace vorel
