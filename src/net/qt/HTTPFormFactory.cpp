/*
 * Creates an HTTPForm, shows it, and processes pending events so it is drawn before the caller
 * starts the transfer.
 */
#include "net/qt/HTTPFormFactory.h"

#include "net/qt/HTTPForm.h"

#include <QCoreApplication>

namespace vorel {

std::unique_ptr<TransferProgress> HTTPFormFactory::Open(std::string_view task) {
    auto form = std::make_unique<HTTPForm>(task);
    form->show();
    QCoreApplication::processEvents();
    return form;
}

} // namespace vorel
