#pragma once

#include <QDialog>

class QLabel;

namespace vorel {

// Thanks to the makers of the tools the program is built with, naming each
// library it uses with its licence.
class ThanksForm : public QDialog {
    Q_OBJECT
public:
    explicit ThanksForm(QWidget* owner);

    // One line per library VorelX uses: name, licence, what for.
    QLabel* LibraryList() const { return libraries_; }

private:
    QLabel* libraries_ = nullptr;
};

} // namespace vorel
