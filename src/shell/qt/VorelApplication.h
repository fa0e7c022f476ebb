#pragma once

#include <QApplication>
#include <QTranslator>

#include <functional>
#include <memory>
#include <string>

namespace vorel {

// The application object. A failure that escapes any event handler ends only
// that command: its message is shown with the application's title and the
// loop goes on. It also runs the calls other threads queue for the GUI thread.
// Qt's own texts (standard buttons, file dialogs, context menus) are
// Simplified Chinese whatever the desktop's language, like the rest of the
// program.
class VorelApplication : public QApplication {
    Q_OBJECT
public:
    using ErrorDisplay = std::function<void(const std::string& localText)>;
    // The sentence and, beneath it, its technical detail (may be empty).
    using DetailedErrorDisplay =
        std::function<void(const std::string& localText, const std::string& localDetail)>;

    VorelApplication(int& argc, char** argv);
    ~VorelApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Replaces the error box (tests record instead of showing).
    void SetErrorDisplay(ErrorDisplay display);
    void SetDetailedErrorDisplay(DetailedErrorDisplay display) {
        errorDisplay_ = std::move(display);
    }
    void ShowFailure(const std::string& localMessage, const std::string& localDetail = {});

    // The application's title: task-bar text, main window caption and the
    // caption of the error display. Kept apart from Qt's display name, which
    // some platforms would append to every dialog's caption.
    static QString Title();
    static void SetTitle(const QString& title);

    // Whether Qt's Chinese translations were found and installed.
    bool HasQtTranslations() const { return qtTranslations_ != nullptr; }

private:
    void InstallQtTranslations();

    DetailedErrorDisplay errorDisplay_;
    std::unique_ptr<QTranslator> qtTranslations_;
};

} // namespace vorel
