#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vorel {

// The program's own message form: the text, one "OK" button, centred on the
// screen, captioned with the application's title.
class MessageForm : public QDialog {
    Q_OBJECT
public:
    explicit MessageForm(const QString& text, QWidget* parent = nullptr);

    QString Text() const { return label_.text(); }

private:
    QVBoxLayout layout_{this};
    QLabel label_;
    QDialogButtonBox buttons_;
};

} // namespace vorel
