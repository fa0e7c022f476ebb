/*
 * Reports the focusable controls under a widget that carry no name a screen reader could announce,
 * and records the widgets Tab visits in turn. UnnamedControls gathers the labels once. It then
 * skips each descendant that is not a control, cannot take focus or sits inside another control,
 * and reports those that HasName rejects. TabChain moves the real application focus with key
 * clicks, so it leaves the focus changed.
 */
#include "support/AccessibilityAudit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

namespace vorel::test {
namespace {

bool IsControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget) ||
           qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

// The line edit of a combo or spin box is named through its owner.
bool InsideControl(const QWidget* widget, const QWidget& root) {
    // Only ancestors below root count; root itself, even when it is a control, never hides a
    // widget.
    for (const QWidget* up = widget->parentWidget(); up && up != &root; up = up->parentWidget())
        if (IsControl(up))
            return true;
    return false;
}

bool HasName(const QWidget* widget, const QList<QLabel*>& labels) {
    if (!widget->accessibleName().isEmpty())
        return true;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
        button && !button->text().isEmpty())
        return true;
    // A label names its buddy only when its own text is non-empty.
    return std::any_of(labels.begin(), labels.end(), [widget](const QLabel* label) {
        return label->buddy() == widget && !label->text().isEmpty();
    });
}

} // namespace

QStringList UnnamedControls(const QWidget& root) {
    const QList<QLabel*> labels = root.findChildren<QLabel*>();
    QStringList unnamed;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        // Controls with NoFocus are skipped, since Tab never reaches them.
        if (!IsControl(widget) || widget->focusPolicy() == Qt::NoFocus ||
            InsideControl(widget, root) || HasName(widget, labels))
            continue;
        unnamed << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
                       widget->objectName();
    }
    return unnamed;
}

std::vector<QWidget*> TabChain(QWidget* first, int limit) {
    first->setFocus(Qt::TabFocusReason);
    // The chain starts with whatever took focus, which need not be first; with the default limit
    // it holds at most 31 widgets.
    std::vector<QWidget*> chain{QApplication::focusWidget()};
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        if (!next || next == chain.front())
            break;
        chain.push_back(next);
    }
    return chain;
}

} // namespace vorel::test
