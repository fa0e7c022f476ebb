#pragma once

#include <QDialog>

namespace vorel {

// Thanks to the makers of the tools the program is built with.
class ThanksForm : public QDialog {
    Q_OBJECT
public:
    explicit ThanksForm(QWidget* owner);
};

} // namespace vorel
