/*
 * Builds the dictation test lesson: a fixture MP3 is read into a memory stream, opened as the
 * input source, and fed through the output to a recording device whose played bytes the tests
 * inspect. A paragraph tree is filled with two sections, A holding A1 to A3 and B holding B1, each
 * sentence with its position range and foreign text. The destructor stops playback and detaches
 * the input before the members go away.
 */
#include "DictationFixture.h"

#include "AudioTestSupport.h"
#include "foundation/TextCodec.h"

namespace vorel::test {

DictationLesson::DictationLesson(InfoListClass1& tree)
    : Tree(tree), Stream(StreamOf(ReadFixtureBytes("cbr22-mono.mp3"))) {
    // Ownership of the device passes to AudioOut; Device keeps a plain pointer to it, so get()
    // must be taken before the move.
    auto device = std::make_unique<RecordingSoundDevice>();
    Device = device.get();
    AudioOut.CreateDevice(std::move(device));
    // The stream is set before the source is opened, and the output is given its input only once
    // the source is open.
    AudioIn.SetStream(Stream.get());
    AudioIn.OpenSource();
    AudioOut.SetInput(&AudioIn);
    // Sections carry no foreign text of their own; each covers the combined range of its
    // sentences.
    A = tree.AddParagraph(nullptr, Local("第一节"), 0, 15'000'000, "", "");
    A1 = tree.AddParagraph(A, "A1", 0, 5'000'000, "one two three", "");
    A2 = tree.AddParagraph(A, "A2", 5'000'000, 10'000'000, "four five", "");
    A3 = tree.AddParagraph(A, "A3", 10'000'000, 15'000'000, "six", "");
    B = tree.AddParagraph(nullptr, "B", 15'000'000, 20'000'000, "", "");
    B1 = tree.AddParagraph(B, "B1", 15'000'000, 20'000'000, "seven", "");
}

DictationLesson::~DictationLesson() {
    // Stopping and clearing the input means the output no longer refers to AudioIn while the
    // members are destroyed.
    AudioOut.Stop(false);
    AudioOut.SetInput(nullptr);
}

int64_t DictationLesson::PassBytes(const LinkNode* node) const {
    const InfoRec1* record = InfoListClass1::Record(node);
    const int rate = 22050;
    // Frames between the record's start and end at 22050 per second, times two bytes per frame.
    return (FrameAt(record->EndPos, rate) - FrameAt(record->StartPos, rate)) * 2;
}

void DictationLesson::PlayToEnd() {
    // The limit is set far beyond anything the lesson can produce, so the run ends on its own
    // rather than at the limit.
    PlayOut(AudioOut, *Device, int64_t{1} << 40);
}

} // namespace vorel::test
