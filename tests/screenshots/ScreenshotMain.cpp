// Renders every registered window to a PNG under the offscreen platform, so
// that the windows can be looked at without a display.
#include "Screenshot.h"

#include "shell/qt/VorelApplication.h"

#include <QDir>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vorel::VorelApplication application(argc, argv);
    const QString directory =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(directory);
    int failures = 0;
    for (const auto& shot : vorel::screenshots::Registry()) {
        try {
            shot.Render(directory);
            std::printf("%s/%s.png\n", qPrintable(directory), qPrintable(shot.Name));
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(shot.Name), failure.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
