/*
 * Checks ErrorText::WithFullStop. A full stop is added only when the last character sorts after
 * '.', so empty text and a final full stop, dash, space or comma stay as they are. Letters,
 * digits, a slash and the high bytes of local text all get one.
 */
#include "shell/ErrorText.h"
#include "foundation/TextCodec.h"

#include <gtest/gtest.h>

using vorel::ErrorText;
using vorel::Local;

TEST(ErrorText, FullStopOnlyWhenLastCharacterSortsAfterIt) {
    const struct {
        std::string message;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"error", "error."},
        {"done.", "done."},
        {"Read error: 42", "Read error: 42."},
        {"List Count: -5", "List Count: -5."},
        {"wait...", "wait..."},
        {"a-", "a-"},
        {"ends with space ", "ends with space "},
        {"ends with comma,", "ends with comma,"},
        {"path/", "path/."},
        {Local("程序已经运行"), Local("程序已经运行") + "."},
        {Local("访问文件出错:") + "/tmp/x", Local("访问文件出错:") + "/tmp/x."},
        {Local("结束。"), Local("结束。") + "."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorText::WithFullStop(c.message), c.shown) << c.message;
}
