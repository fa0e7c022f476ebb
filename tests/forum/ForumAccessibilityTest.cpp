// Screen-reader names of the forum post dialogs.
#include "forum/qt/ArticlePostForm.h"
#include "forum/qt/ForumPostForm.h"
#include "support/AccessibilityAudit.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

TEST(ForumAccessibility, EveryControlOfThePostDialogsHasAName) {
    const std::pair<const char*, std::function<std::unique_ptr<QWidget>()>> dialogs[] = {
        {"new topic",
         [] {
             return std::make_unique<ForumPostForm>([](const std::string&, const std::string&) {});
         }},
        {"reply", [] { return std::make_unique<ArticlePostForm>([](const std::string&) {}); }},
    };
    for (const auto& [name, make] : dialogs) {
        const std::unique_ptr<QWidget> dialog = make();
        EXPECT_EQ(UnnamedControls(*dialog).join(QStringLiteral(", ")).toStdString(), "") << name;
    }
}
