/*
 * Extends QApplication with three jobs. It wakes the main-thread queue by posting a custom event
 * to itself, and it catches exceptions that escape event handling and shows them through a
 * replaceable error display. It also installs Qt's Simplified Chinese translations. The title
 * lives in a file-wide string set by SetTitle, which also sets the application name.
 */
#include "shell/qt/VorelApplication.h"

#include "foundation/Exception.h"
#include "foundation/MainThreadQueue.h"
#include "foundation/qt/QtText.h"
#include "net/EHttpClientException.h"
#include "shell/ErrorText.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>

#include <memory>

namespace vorel {

namespace {

QString applicationTitle;

// Registered once, when static data is initialised, so the queue's event type does not clash with
// other custom event types.
const QEvent::Type kSynchronizeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

void ShowErrorBox(const std::string& localText, const std::string& localDetail) {
    QMessageBox box(QMessageBox::Critical, VorelApplication::Title(), QtText::ToQString(localText),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    if (!localDetail.empty())
        box.setDetailedText(QtText::ToQString(localDetail));
    box.exec();
}

} // namespace

VorelApplication::VorelApplication(int& argc, char** argv)
    : QApplication(argc, argv), errorDisplay_(ShowErrorBox) {
    MainThreadQueue::MarkMainThread();
    // postEvent takes ownership of the event, hence the release. notify later runs the queue's
    // CheckSynchronize on the main thread.
    MainThreadQueue::SetWakeUp([this] {
        QCoreApplication::postEvent(this, std::make_unique<QEvent>(kSynchronizeEvent).release());
    });
    InstallQtTranslations();
}

void VorelApplication::InstallQtTranslations() {
    // Without the translation package Qt's texts stay English; the program
    // itself still works.
    auto translator = std::make_unique<QTranslator>();
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    // The translator is kept and installed only when loading succeeds, so a failed load installs
    // nothing.
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    installTranslator(translator.get());
    qtTranslations_ = std::move(translator);
}

VorelApplication::~VorelApplication() {
    // Clears the wake-up so that nothing posts to the application once it is destroyed.
    MainThreadQueue::SetWakeUp({});
}

QString VorelApplication::Title() {
    return applicationTitle;
}

void VorelApplication::SetTitle(const QString& title) {
    applicationTitle = title;
    QCoreApplication::setApplicationName(title);
}

void VorelApplication::SetErrorDisplay(ErrorDisplay display) {
    // The stored display takes only the text and drops the detail argument.
    errorDisplay_ = [display = std::move(display)](const std::string& text, const std::string&) {
        display(text);
    };
}

void VorelApplication::ShowFailure(const std::string& localMessage,
                                   const std::string& localDetail) {
    // The message passes through ErrorText::WithFullStop before display, and the detail is passed
    // on unchanged.
    errorDisplay_(ErrorText::WithFullStop(localMessage), localDetail);
}

bool VorelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        // The synchronize event is consumed here and never passed on to QApplication.
        if (receiver == this && event->type() == kSynchronizeEvent) {
            MainThreadQueue::CheckSynchronize();
            return true;
        }
        return QApplication::notify(receiver, event);
    } catch (const EHttpClientException& failure) {
        // The learner reads what happened, a sentence of its own that needs
        // no added full stop; the technical text is beneath it.
        if (failure.Summary() != failure.Message())
            errorDisplay_(failure.Summary(), failure.Message());
        else
            ShowFailure(failure.Message());
    } catch (const Exception& failure) {
        ShowFailure(failure.Message());
    } catch (const std::exception& failure) {
        ShowFailure(failure.what());
    }
    // After a caught failure the event counts as unhandled, and the message loop keeps running.
    return false;
}

} // namespace vorel
