#include "shell/qt/MainWindowAccess.h"

#include "audio/qt/PracticeControls.h"
#include "lesson/qt/DirTreeCtrl.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "shell/qt/MainWindowParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

#include <iterator>

namespace vorel {

void MainWindowAccess::Apply(const MainWindowParts& window, PracticeControls& controls) {
    window.catalogView->setAccessibleName(QStringLiteral("课程目录"));
    window.lessonView->setAccessibleName(QStringLiteral("课程内容"));
    // The controls are made in two steps (the practice controls after the
    // views), so the order they were made in is not the order they show in.
    QWidget* const chain[] = {
        window.loopCountEdit,       controls.FSpeedEdit,  controls.FLadderCheck,
        controls.FLadderEdit,       controls.FPauseCombo, controls.FPauseSecondsEdit,
        controls.FPausePercentEdit, window.catalogView,   window.lessonView};
    for (auto it = std::begin(chain); std::next(it) != std::end(chain); ++it)
        QWidget::setTabOrder(*it, *std::next(it));
}

} // namespace vorel
