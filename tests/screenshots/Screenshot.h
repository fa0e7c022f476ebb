#pragma once

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace vorel::screenshots {

// One window to render: the PNG's base name and a function that builds the
// window, brings it into the state worth showing and calls Save.
struct Shot {
    QString Name;
    std::function<void(const QString& directory)> Render;
};

std::vector<Shot>& Registry();

// Registers a shot from a file-level static: `static Register shot{...};`.
struct Register {
    Register(QString name, std::function<void(const QString& directory)> render);
};

// Lays the window out, lets pending events run and writes directory/name.png
// (name followed by the variant's suffix).
void Save(QWidget& window, const QString& directory, const QString& name);

// A variant of every shot: "-200" at 200 % scaling, "-dark" in a dark
// palette; empty for the plain shots.
void SetVariantSuffix(const QString& suffix);

} // namespace vorel::screenshots
