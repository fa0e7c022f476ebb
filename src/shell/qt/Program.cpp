#include "shell/qt/Program.h"

#include "foundation/Exception.h"
#include "foundation/MainThreadQueue.h"
#include "foundation/MessageHelpers.h"
#include "foundation/ProgramFiles.h"
#include "foundation/SingleInstance.h"
#include "foundation/TextCodec.h"
#include "shell/ProgramPlace.h"
#include "shell/qt/LearnForm.h"
#include "shell/qt/ProgramObjects.h"
#include "shell/qt/TerminationSignals.h"
#include "shell/qt/VorelApplication.h"

#include <exception>
#include <iostream>
#include <memory>

namespace vorel {

namespace {

std::unique_ptr<ProgramObjects> CreateProgramObjects(VorelApplication& application,
                                                     const std::string& serverRoot) {
    try {
        return std::make_unique<ProgramObjects>(serverRoot);
    } catch (const Exception& failure) {
        application.ShowFailure(failure.Message());
    } catch (const std::exception& failure) {
        application.ShowFailure(failure.what());
    }
    return nullptr;
}

void ReportLateFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        std::cerr << e.Message() << '\n';
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
    } catch (...) {
    }
}

// A file the learner named that cannot be opened is told like a failed
// command; the program goes on without a lesson.
void OpenLessonFile(VorelApplication& application, LearnForm& form, const std::string& path) {
    try {
        form.OpenLocalLesson(path);
    } catch (const Exception& failure) {
        application.ShowFailure(failure.Message());
    } catch (const std::exception& failure) {
        application.ShowFailure(failure.what());
    }
}

} // namespace

int Program::Run(VorelApplication& application, const Places& places) {
    auto objects = CreateProgramObjects(application, places.serverRoot);
    if (!objects)
        return 1;

    const std::string directory = places.programDirectory.empty() ? ProgramFiles::ProgramDirectory()
                                                                  : places.programDirectory;
    const ProgramPlace place = ProgramPlace::ForProgramDirectory(directory);
    // An installed program's folder belongs to the package manager.
    if (place.selfUpdating)
        ProgramFiles::RemoveLeftoverStarter(directory);

    TerminationSignals signals;
    SingleInstance instance(SingleInstance::kName, places.lockDirectory);
    if (!instance.IsFirstInstance()) {
        ShowMessage(Local("程序已经运行"));
        return 0;
    }
    VorelApplication::SetTitle(QString::fromUtf8(kTitle));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(kDesktopId));

    int exitCode = 0;
    {
        std::unique_ptr<LearnForm> form;
        try {
            form = std::make_unique<LearnForm>(*objects, place);
        } catch (const Exception& failure) {
            // The semaphore stays held: the program ends without its normal
            // release, as after any failure in the main window's construction.
            application.ShowFailure(failure.Message());
            return 1;
        } catch (const std::exception& failure) {
            application.ShowFailure(failure.what());
            return 1;
        }
        signals.SetLoopEnd([] { QCoreApplication::exit(0); });
        signals.SetMainWindow(form.get());
        // Before the start-up's login, which then comes up over the lesson.
        if (!places.lessonFile.empty())
            OpenLessonFile(application, *form, places.lessonFile);
        form->PostStartUp();
        form->showMaximized();
        exitCode = QApplication::exec();
        signals.SetMainWindow(nullptr);
    }
    objects.reset();
    // The loop is gone: what the audio engine still queued runs here, and a
    // failure of it can only be written out.
    MainThreadQueue::Drain(ReportLateFailure);
    // Last of all: a waiting Starter starts the new program as soon as this
    // happens, and that program opens Vorel.xDB, which must be closed by now.
    instance.Release();
    return exitCode;
}

} // namespace vorel
