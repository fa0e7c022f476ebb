// Screen-reader names and keyboard order of the catalog entry dialog.
#include "lesson/qt/DirForm.h"
#include "support/AccessibilityAudit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

namespace {

// Searches all push buttons below the form for an exact accessible name. It returns the first
// match, or nullptr so the test can assert the button exists before using it.
QPushButton* NamedButton(const QWidget& form, const QString& name) {
    for (QPushButton* button : form.findChildren<QPushButton*>())
        if (button->accessibleName() == name)
            return button;
    return nullptr;
}

} // namespace

TEST(CatalogAccessibility, EveryControlOfTheEntryDialogHasAName) {
    DirForm form;
    // Joining the unnamed controls puts their names in the failure message. An empty string means
    // every control has a name.
    EXPECT_EQ(UnnamedControls(form).join(QStringLiteral(", ")).toStdString(), "");
}

TEST(CatalogAccessibility, EntryDialogTabOrderFollowsTheRows) {
    DirForm form;
    // The tab chain is read only after the dialog is shown and has become the active window.
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QPushButton* infoBrowse = NamedButton(form, QStringLiteral("选择信息文件"));
    QPushButton* audioBrowse = NamedButton(form, QStringLiteral("选择音频文件"));
    ASSERT_NE(infoBrowse, nullptr);
    ASSERT_NE(audioBrowse, nullptr);
    const std::vector<QWidget*> chain = TabChain(form.NameEdit());
    const std::vector<QWidget*> rows{form.NameEdit(), form.DescriptionEdit(), form.InfoFileEdit(),
                                     infoBrowse,      form.AudioFileEdit(),   audioBrowse};
    ASSERT_GE(chain.size(), rows.size());
    // The first six stops of the chain must be the rows in this exact order.
    EXPECT_EQ(std::vector<QWidget*>(chain.begin(), chain.begin() + rows.size()), rows);
    // Then the four information fields, row by row, and the OK button.
    const auto fields = qobject_cast<QWidget*>(audioBrowse->parent())->findChildren<QLineEdit*>();
    std::vector<QWidget*> expected;
    for (QLineEdit* edit : fields)
        if (edit->isReadOnly())
            expected.push_back(edit);
    ASSERT_EQ(expected.size(), 4U);
    QPushButton* ok = form.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    expected.push_back(ok);
    EXPECT_EQ(std::vector<QWidget*>(chain.begin() + rows.size(),
                                    chain.begin() + rows.size() + expected.size()),
              expected);
    // Either flag lets the OK button act on Enter when focused or by default.
    EXPECT_TRUE(ok->isDefault() || ok->autoDefault());
}
