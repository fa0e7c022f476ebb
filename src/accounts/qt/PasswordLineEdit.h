#pragma once

#include <QLineEdit>

namespace vorel {

// A password edit that shows "#" for every character.
class PasswordLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PasswordLineEdit(QWidget* parent = nullptr);
};

} // namespace vorel
