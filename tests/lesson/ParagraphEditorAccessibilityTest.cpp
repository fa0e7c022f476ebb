// Screen-reader names and keyboard order of the paragraph editor.
#include "LessonViewRig.h"
#include "support/AccessibilityAudit.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include <gtest/gtest.h>

namespace vorel::test {
namespace {

// UnnamedControls lists the controls that have no accessible name; the joined text is empty only
// when every control has a name, and otherwise it names the ones that lack one.
TEST(ParagraphEditorAccessibility, EveryControlHasAName) {
    TWMIn in;
    TDXAudioOut out;
    InfoInputForm form(in, out);
    EXPECT_EQ(UnnamedControls(form).join(QStringLiteral(", ")).toStdString(), "");
    EXPECT_EQ(form.PlayTailButton()->accessibleName(), QStringLiteral("播放最后几秒"));
}

TEST(ParagraphEditorAccessibility, TabOrderFollowsTheRows) {
    TWMIn in;
    TDXAudioOut out;
    InfoInputForm form(in, out);
    // Focus moves only in a window that is shown and active, so the test waits for activation
    // before it walks the chain.
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QPushButton* ok = form.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    const std::vector<QWidget*> expected{form.DescriptionEdit(), form.ForeignTextEdit(),
                                         form.TranslationEdit(), form.StartMinEdit(),
                                         form.StartSecEdit(),    form.StartMsEdit(),
                                         form.EndMinEdit(),      form.EndSecEdit(),
                                         form.EndMsEdit(),       form.PlayRangeButton(),
                                         form.TailSecondsEdit(), form.PlayTailButton(),
                                         form.StepEdit(),        ok};
    std::vector<QWidget*> chain = TabChain(form.DescriptionEdit());
    // Only the first entries are compared, so controls that come after OK in the chain do not
    // affect the result.
    chain.resize(std::min(chain.size(), expected.size()));
    EXPECT_EQ(chain, expected);
}

} // namespace
} // namespace vorel::test
