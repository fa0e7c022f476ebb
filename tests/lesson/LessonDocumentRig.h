/*
 * Shared setup for the lesson document tests. DocumentRig builds a LessonDocument over an input,
 * an output on a RecordingSoundDevice and an optional net client, and registers a
 * RecordingObserver so that tests can read the notifications back in order. Find, Bounds and
 * NameOf locate paragraphs by their Description, and Values builds the record an edit passes in.
 * TwoSections lays out a fixed tree and then clears the modified flag and the events, so each test
 * sees only its own edits.
 */
#pragma once

// The lesson document on a recording device with an observer, shared by its tests.

#include "lesson/LessonDocument.h"
#include "support/FindParagraph.h"

#include "AudioTestSupport.h"
#include "NetTestSupport.h"
#include "RecordingSoundDevice.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "lesson/LessonObserver.h"
#include "net/RequestEncoder.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace vorel::test {

// Scales the tests' whole-second figures: 25 * kSecond is 250,000,000 in StartPos and EndPos
// units.
inline constexpr int64_t kSecond = 10'000'000;

// A node without a record reads as "top"; that is how inserts under the root appear, as in "insert
// top 1".
inline std::string NameOf(const LinkNode* node) {
    const InfoRec1* record = InfoListClass1::Record(node);
    return record ? record->Description : "top";
}

// Writes down what the document tells, in order, and checks that every
// change is bracketed and seen while the tree is in the stated shape.
class RecordingObserver : public LessonObserver {
public:
    std::vector<std::string> events;
    // The bracket in progress: 1 between a Begin and its End, otherwise 0.
    int open = 0;

    void BeginReset() override { Begin("reset"); }
    void EndReset() override { End(); }
    void BeginInsert(LinkNode* parent, int32_t row) override {
        Begin("insert " + NameOf(parent) + " " + std::to_string(row));
    }
    void EndInsert() override { End(); }
    void BeginRemove(LinkNode* node) override { Begin("remove " + NameOf(node)); }
    void EndRemove() override { End(); }
    // These three are single events outside any bracket, so they leave open alone.
    void ParagraphChanged(LinkNode* node) override { events.push_back("changed " + NameOf(node)); }
    void ColumnFlagsChanged() override { events.push_back("flags"); }
    void NameChanged() override { events.push_back("name"); }

private:
    void Begin(const std::string& what) {
        // A second Begin before the first one's End fails here, which reports both nested and
        // unclosed brackets.
        EXPECT_EQ(open, 0) << what;
        ++open;
        events.push_back(what);
    }
    void End() {
        EXPECT_EQ(open, 1);
        --open;
    }
};

// A document on a recording device with an observer.
struct DocumentRig {
    TWMIn in;
    TDXAudioOut out;
    // Held in an optional because observer is declared after it and would be destroyed first; the
    // destructor removes the observer and resets the lesson while the observer still exists.
    std::optional<LessonDocument> lesson;
    RecordingObserver observer;

    explicit DocumentRig(NetClass* net = nullptr) {
        // The device must be in place before the lesson is built over out.
        out.CreateDevice(std::make_unique<RecordingSoundDevice>());
        lesson.emplace(in, out, net);
        lesson->AddObserver(&observer);
    }
    ~DocumentRig() {
        lesson->RemoveObserver(&observer);
        lesson.reset();
    }
    // Searches below under, or the whole tree when under is null; a miss gives nullptr, which the
    // tests compare against.
    LinkNode* Find(const std::string& description, const LinkNode* under = nullptr) {
        return FindParagraph(under ? under : lesson->Paragraphs().Root(), description);
    }
    // Section P [20 s, 30 s) with sentences S1 [20, 25) and S2 [25, 30);
    // section Q [30, 40) without children.
    void TwoSections() {
        // The layout is built inside ReplaceParagraphs, so it is one undo step and reaches
        // observers as one reset.
        lesson->ReplaceParagraphs([this] {
            InfoListClass1& p = lesson->Paragraphs();
            p.DeleteChildren(p.Root(), true);
            LinkNode* section = p.AddParagraph(nullptr, "P", 20 * kSecond, 30 * kSecond, "", "");
            p.AddParagraph(section, "S1", 20 * kSecond, 25 * kSecond, "", "");
            p.AddParagraph(section, "S2", 25 * kSecond, 30 * kSecond, "", "");
            p.AddParagraph(nullptr, "Q", 30 * kSecond, 40 * kSecond, "", "");
        });
        lesson->SetInfoModified(false);
        observer.events.clear();
    }
    // The record is dereferenced without a check, so the named paragraph must exist.
    std::pair<int64_t, int64_t> Bounds(const std::string& description) {
        const InfoRec1* r = InfoListClass1::Record(Find(description));
        return {r->StartPos, r->EndPos};
    }
};

inline InfoRec1 Values(const std::string& description, int64_t start, int64_t end) {
    InfoRec1 values;
    values.Description = description;
    values.StartPos = start;
    values.EndPos = end;
    return values;
}

} // namespace vorel::test
