#include "LessonViewRig.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

// The lesson model over paragraph trees deeper than any stack would allow.

namespace vorel::test {
namespace {

// Runs work on a thread with a small stack: a walk that recursed once per
// level would overflow it long before the tree's end.
void OnSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    auto* call = const_cast<std::function<void()>*>(&work);
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      (*static_cast<std::function<void()>*>(argument))();
                      return nullptr;
                  },
                  call),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

} // namespace

TEST(InfoTreeModelTest, DeepParagraphTreesAreWalkedWithoutRecursion) {
    constexpr int kDepth = 20000;
    TWMIn in;
    TDXAudioOut out;
    out.CreateDevice(std::make_unique<RecordingSoundDevice>());
    LessonDocument lesson(in, out, nullptr);
    InfoListClass1& paragraphs = lesson.Paragraphs();
    InfoTreeModel model(lesson);
    OnSmallStack([&] {
        MemoryStreamClass bytes;
        bytes.WriteByte(LinkTreeClass::kBegin);
        InfoRec1 record;
        for (int i = 0; i < kDepth; ++i) {
            if (i > 0)
                bytes.WriteByte(LinkTreeClass::kChild);
            paragraphs.SaveItem(bytes, &record);
        }
        for (int i = 0; i < kDepth; ++i)
            bytes.WriteByte(LinkTreeClass::kUp);
        bytes.WriteByte(LinkTreeClass::kEnd);
        bytes.SetPosition(0);
        lesson.ReplaceParagraphs([&] { paragraphs.LoadFromStream(bytes, nullptr); });
        const LinkNode* top = paragraphs.Root()->FirstChild;
        const LinkNode* leaf = top;
        while (leaf->FirstChild)
            leaf = leaf->FirstChild;
        EXPECT_TRUE(model.IsMultiLine(leaf));
        EXPECT_FALSE(model.IsMultiLine(top));
        // Deleting the top paragraph forgets its whole chain.
        lesson.DeleteParagraph(paragraphs.Root()->FirstChild);
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_EQ(paragraphs.Root()->DescendantCount, 0);
    });
}

} // namespace vorel::test
