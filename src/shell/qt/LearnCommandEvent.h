#pragma once

#include "shell/LearnCommand.h"

#include <QEvent>

namespace vorel {

// WM_LEARNCOMMAND as a posted Qt event carrying the command code.
class LearnCommandEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + WM_LEARNCOMMAND);

    explicit LearnCommandEvent(int code) : QEvent(kType), code_(code) {}
    int Code() const { return code_; }

    // Posts the command to receiver; it runs after the current handler returns.
    static void Post(QObject* receiver, LearnCommand command);
    static void Post(QObject* receiver, int code);

private:
    int code_;
};

} // namespace vorel
