#pragma once

#include <QDialogButtonBox>

class QDialog;

namespace vorel {

// The single default "OK" button that closes the program's information boxes.
class OkButtonBox : public QDialogButtonBox {
    Q_OBJECT
public:
    explicit OkButtonBox(QDialog* dialog);
};

} // namespace vorel
