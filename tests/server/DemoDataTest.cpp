/*
 * Checks the demo data that DemoData::Create writes into a fresh store. A second Create must fail,
 * and the owner it makes must be able to sign in. The test then downloads the catalog and one
 * category, and for each lesson its audio and its sentence list. Each sentence must follow the
 * previous one, lie within the recording, carry a two-byte-per-character translation, be loud
 * inside its bounds and be nearly silent just before them. Loudness decodes only the slice of
 * audio between two tick times.
 */
#include "server/DemoData.h"
#include "ServerTestSupport.h"
#include "lesson/DirListClass1.h"
#include "lesson/InfoListClass1.h"
#include "media/Mpg123Decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vorel;
using namespace vorel::test;

namespace {

// Root mean square of the decoded 16-bit samples between two times.
double Loudness(Mpg123Decoder& reader, int64_t fromTicks, int64_t toTicks) {
    // Ticks become decoder frames, so each Read yields only the audio between the two times. Read
    // sets bytes to how much it returned, and zero ends the loop.
    reader.SetRange(reader.TicksToFrames(fromTicks), reader.TicksToFrames(toTicks));
    double sum = 0;
    size_t count = 0;
    while (true) {
        const uint8_t* data = nullptr;
        uint32_t bytes = 1 << 16;
        reader.Read(data, bytes);
        if (bytes == 0)
            break;
        // Samples are taken in pairs of bytes, and a trailing odd byte is skipped. For example,
        // samples 300 and -400 give sqrt((90000 + 160000) / 2), about 353.6.
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            int16_t sample = 0;
            std::memcpy(&sample, data + i, 2);
            sum += static_cast<double>(sample) * sample;
            ++count;
        }
    }
    // No decoded samples yields 0 instead of dividing by zero.
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0;
}

class DemoDataTest : public ::testing::Test, public ServerFixture {};

} // namespace

TEST_F(DemoDataTest, DemoLessonsAreSpokenAndTheirSentencesFitTheRecording) {
    const auto demo = DemoData::Create(*store, credentials, dir.Path() / "work");
    EXPECT_EQ(demo.Lessons, 3);
    auto client = Client();
    client->Authenticate(Local(demo.OwnerName), demo.OwnerPassword);
    // The user made by the first call is already there, so a second Create on the same directory
    // must raise exactly this message.
    EXPECT_EQ(Raised([&] { DemoData::Create(*store, credentials, dir.Path() / "work"); }),
              "The user vorel-demo exists already; the demo data is added only to a fresh data "
              "directory");

    MemoryStreamClass catalogStream;
    client->DownloadByID("t", "10", "1", "../../db/", catalogStream);
    DirListClass1 catalog;
    catalog.LoadFromStream(catalogStream, nullptr);
    ASSERT_EQ(catalog.Root()->ChildCount, 1);
    const LinkNode* category = catalog.Root()->FirstChild;
    ASSERT_EQ(category->ChildCount, 3);
    EXPECT_EQ(TextCodec::ToUtf8(DirListClass1::Record(category)->Name), "英语听力示例");

    // Each of the category's three entries is a lesson whose record Id selects its audio and its
    // sentence list.
    for (const LinkNode* entry = category->FirstChild; entry; entry = entry->Next) {
        const std::string id = std::to_string(DirListClass1::Record(entry)->Id);
        MemoryStreamClass audio;
        client->DownloadByID("t", "30", id, "../../db/", audio);
        Mpg123Decoder reader;
        reader.Open(audio);
        ASSERT_TRUE(reader.IsOpen());
        const int64_t duration = reader.Duration();
        // Ticks here are tenths of a microsecond, so 30'000'000 is three seconds.
        EXPECT_GT(duration, 30'000'000); // several seconds of speech

        MemoryStreamClass infoStream;
        client->DownloadByID("t", "20", id, "../../db/V1/", infoStream);
        InfoListClass1 info;
        info.LoadFromStream(infoStream, nullptr);
        int sentences = 0;
        int64_t previousEnd = 0;
        for (LinkNode* section = info.Root()->FirstChild; section; section = section->Next) {
            for (LinkNode* s = section->FirstChild; s; s = s->Next) {
                const InfoRec1* r = InfoListClass1::Record(s);
                ++sentences;
                // previousEnd carries across sections, so sentences may not overlap even where one
                // section ends and the next begins.
                EXPECT_GE(r->StartPos, previousEnd);
                EXPECT_GT(r->EndPos - r->StartPos, 5'000'000); // at least half a second
                EXPECT_LE(r->EndPos, duration);
                EXPECT_FALSE(r->ForeignText.empty());
                // The translation is Chinese text (every character two bytes
                // wide), not a copy of the English.
                EXPECT_GE(r->Translation.size(), 4u);
                // Each two-byte character becomes three UTF-8 bytes. For example, 8 bytes hold 4
                // characters, which give 12 UTF-8 bytes; English copied in would come out shorter.
                EXPECT_EQ(TextCodec::ToUtf8(r->Translation).size(), r->Translation.size() / 2 * 3)
                    << TextCodec::ToUtf8(r->Translation);
                // Speech inside the bounds, the pause before them silent.
                EXPECT_GT(Loudness(reader, r->StartPos, r->EndPos), 300.0);
                // The quiet window runs from 0.4 s to 0.05 s before the sentence starts.
                EXPECT_LT(Loudness(reader, r->StartPos - 4'000'000, r->StartPos - 500'000), 30.0);
                previousEnd = r->EndPos;
            }
        }
        EXPECT_GE(sentences, 4);
        reader.Close();
    }
    int32_t index = -1;
    std::string text;
    // The demo also posts a bulletin, so the latest one has a positive index.
    EXPECT_TRUE(client->GetBulletin(index, text, true));
    EXPECT_GT(index, 0);
}
