#include "shell/qt/VorelApplication.h"

#include "foundation/Exception.h"
#include "foundation/MainThreadQueue.h"
#include "foundation/qt/QtText.h"
#include "shell/ErrorText.h"

#include <QMessageBox>

#include <memory>

namespace vorel {

namespace {

QString applicationTitle;

const QEvent::Type kSynchronizeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

void ShowErrorBox(const std::string& localText) {
    QMessageBox box(QMessageBox::Critical, VorelApplication::Title(), QtText::ToQString(localText),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

VorelApplication::VorelApplication(int& argc, char** argv)
    : QApplication(argc, argv), errorDisplay_(ShowErrorBox) {
    MainThreadQueue::MarkMainThread();
    MainThreadQueue::SetWakeUp([this] {
        QCoreApplication::postEvent(this, std::make_unique<QEvent>(kSynchronizeEvent).release());
    });
}

VorelApplication::~VorelApplication() {
    MainThreadQueue::SetWakeUp({});
}

QString VorelApplication::Title() {
    return applicationTitle;
}

void VorelApplication::SetTitle(const QString& title) {
    applicationTitle = title;
    QCoreApplication::setApplicationName(title);
}

void VorelApplication::ShowFailure(const std::string& localMessage) {
    errorDisplay_(ErrorText::WithFullStop(localMessage));
}

bool VorelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        if (receiver == this && event->type() == kSynchronizeEvent) {
            MainThreadQueue::CheckSynchronize();
            return true;
        }
        return QApplication::notify(receiver, event);
    } catch (const Exception& failure) {
        ShowFailure(failure.Message());
    } catch (const std::exception& failure) {
        ShowFailure(failure.what());
    }
    return false;
}

} // namespace vorel
