/*
 * Holds the registry that Register constructors fill while statics are initialised, and the
 * variant suffix that main sets before rendering. Save shows the window and runs pending events
 * five times. It then writes the window's grab to directory/name+suffix.png and throws
 * runtime_error if the file cannot be written.
 */
#include "Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <stdexcept>
#include <utility>

namespace vorel::screenshots {

std::vector<Shot>& Registry() {
    // A function-local static is built on first use, so Register objects in other files can fill
    // it whatever order statics are initialised in.
    static std::vector<Shot> shots;
    return shots;
}

Register::Register(QString name, std::function<void(const QString&)> render) {
    Registry().push_back(Shot{std::move(name), std::move(render)});
}

namespace {

QString& VariantSuffix() {
    static QString suffix;
    return suffix;
}

} // namespace

void SetVariantSuffix(const QString& suffix) {
    VariantSuffix() = suffix;
}

void Save(QWidget& window, const QString& directory, const QString& name) {
    window.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString path = QDir(directory).filePath(name + VariantSuffix() + QStringLiteral(".png"));
    if (!window.grab().save(path))
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace vorel::screenshots
