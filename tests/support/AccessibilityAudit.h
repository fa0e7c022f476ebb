#pragma once

#include <QStringList>

#include <vector>

class QWidget;

namespace vorel::test {

// The focusable controls under root that a screen reader could not name: no
// accessible name, no own text (buttons) and no label whose buddy they are.
// Each entry is the class and object name of one such control.
QStringList UnnamedControls(const QWidget& root);

// The widgets that take the focus as Tab is pressed, starting at first, until
// the focus comes back to first or after limit presses. The window of first
// must be shown and active.
std::vector<QWidget*> TabChain(QWidget* first, int limit = 30);

} // namespace vorel::test
