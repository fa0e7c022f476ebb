#include "shell/qt/LearnCommandEvent.h"

#include <QCoreApplication>

#include <memory>

namespace vorel {

void LearnCommandEvent::Post(QObject* receiver, LearnCommand command) {
    Post(receiver, static_cast<int>(command));
}

void LearnCommandEvent::Post(QObject* receiver, int code) {
    // The event queue takes ownership of a posted event.
    QCoreApplication::postEvent(receiver, std::make_unique<LearnCommandEvent>(code).release());
}

} // namespace vorel
