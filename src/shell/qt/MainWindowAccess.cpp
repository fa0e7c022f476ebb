#include "shell/qt/MainWindowAccess.h"

#include "audio/qt/PracticeControls.h"
#include "lesson/qt/DirTreeCtrl.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "shell/qt/LearnForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

#include <iterator>

namespace vorel {

void MainWindowAccess::Apply(LearnForm& form, PracticeControls& controls) {
    form.CatalogView().setAccessibleName(QStringLiteral("课程目录"));
    form.LessonView().setAccessibleName(QStringLiteral("课程内容"));
    // The controls are made in two steps (the practice controls after the
    // views), so the order they were made in is not the order they show in.
    QWidget* const chain[] = {
        form.LoopCountEdit(),       controls.FSpeedEdit,  controls.FLadderCheck,
        controls.FLadderEdit,       controls.FPauseCombo, controls.FPauseSecondsEdit,
        controls.FPausePercentEdit, &form.CatalogView(),  &form.LessonView()};
    for (auto it = std::begin(chain); std::next(it) != std::end(chain); ++it)
        QWidget::setTabOrder(*it, *std::next(it));
}

} // namespace vorel
