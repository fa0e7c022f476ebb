// Renders every registered window to a PNG under the offscreen platform, so
// that the windows can be looked at without a display.
//
//   vorel_screenshots DIRECTORY [--scale FACTOR] [--dark] [NAME...]
//
// --scale renders at that scaling (as QT_SCALE_FACTOR does on a desktop),
// --dark in a dark palette (as a desktop's dark scheme hands the program);
// the files then end in "-200" or "-dark". NAMEs pick shots; none: all.
#include "Screenshot.h"

#include "shell/qt/VorelApplication.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QStyle>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

struct Options {
    QString directory = QStringLiteral("screenshots");
    QByteArray scale;
    bool dark = false;
    QStringList names;
};

Options Parse(int argc, char** argv) {
    Options options;
    bool directorySeen = false;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QStringLiteral("--scale") && i + 1 < argc)
            options.scale = argv[++i];
        else if (argument == QStringLiteral("--dark"))
            options.dark = true;
        else if (!directorySeen) {
            options.directory = argument;
            directorySeen = true;
        } else
            options.names << argument;
    }
    return options;
}

// A dark scheme of the kind desktops hand to Qt programs.
QPalette DarkPalette() {
    QPalette palette;
    const QColor window(0x2d, 0x2d, 0x30);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor text(0xe8, 0xe8, 0xe8);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(0x6c, 0xb6, 0xff));
    palette.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xb5));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x50, 0x50, 0x55));
    palette.setColor(QPalette::Midlight, QColor(0x3c, 0x3c, 0x40));
    palette.setColor(QPalette::Mid, QColor(0x25, 0x25, 0x28));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    palette.setColor(QPalette::Shadow, Qt::black);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return palette;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const Options options = Parse(argc, argv);
    if (!options.scale.isEmpty())
        qputenv("QT_SCALE_FACTOR", options.scale);
    vorel::VorelApplication application(argc, argv);
    if (!options.scale.isEmpty())
        vorel::screenshots::SetVariantSuffix(
            QStringLiteral("-%1").arg(static_cast<int>(options.scale.toDouble() * 100)));
    if (options.dark) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(DarkPalette());
        vorel::screenshots::SetVariantSuffix(QStringLiteral("-dark"));
    }
    QDir().mkpath(options.directory);
    int failures = 0;
    for (const auto& shot : vorel::screenshots::Registry()) {
        if (!options.names.isEmpty() && !options.names.contains(shot.Name))
            continue;
        try {
            shot.Render(options.directory);
            std::printf("%s/%s\n", qPrintable(options.directory), qPrintable(shot.Name));
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(shot.Name), failure.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
