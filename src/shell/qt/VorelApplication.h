#pragma once

#include <QApplication>

#include <functional>
#include <string>

namespace vorel {

// The application object. A failure that escapes any event handler ends only
// that command: its message is shown with the application's title and the
// loop goes on. It also runs the calls other threads queue for the GUI thread.
class VorelApplication : public QApplication {
    Q_OBJECT
public:
    using ErrorDisplay = std::function<void(const std::string& localText)>;

    VorelApplication(int& argc, char** argv);
    ~VorelApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Replaces the error box (tests record instead of showing).
    void SetErrorDisplay(ErrorDisplay display) { errorDisplay_ = std::move(display); }
    void ShowFailure(const std::string& localMessage);

    // The application's title: task-bar text, main window caption and the
    // caption of the error display. Kept apart from Qt's display name, which
    // some platforms would append to every dialog's caption.
    static QString Title();
    static void SetTitle(const QString& title);

private:
    ErrorDisplay errorDisplay_;
};

} // namespace vorel
