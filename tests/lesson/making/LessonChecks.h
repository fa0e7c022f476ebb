#pragma once

#include "lesson/InfoListClass1.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace vorel::test {

// The sentences (leaves) of a lesson as [start, end) pairs in tree order.
inline void CollectLeaves(const LinkNode* parent, std::vector<const InfoRec1*>& out) {
    for (const LinkNode* child = parent->FirstChild; child; child = child->Next) {
        if (child->FirstChild)
            CollectLeaves(child, out);
        else
            out.push_back(InfoListClass1::Record(child));
    }
}

inline std::vector<const InfoRec1*> Sentences(const InfoListClass1& tree) {
    std::vector<const InfoRec1*> leaves;
    CollectLeaves(tree.Root(), leaves);
    return leaves;
}

inline std::vector<std::pair<int64_t, int64_t>> SentenceBounds(const InfoListClass1& tree) {
    std::vector<std::pair<int64_t, int64_t>> bounds;
    for (const InfoRec1* record : Sentences(tree))
        bounds.emplace_back(record->StartPos, record->EndPos);
    return bounds;
}

// The tiling the lesson keeps: children start with their parent, end with it
// and touch each other; no paragraph is reversed.
inline void ExpectTiled(const LinkNode* parent) {
    const InfoRec1* parentRecord = InfoListClass1::Record(parent);
    for (const LinkNode* child = parent->FirstChild; child; child = child->Next) {
        const InfoRec1* record = InfoListClass1::Record(child);
        EXPECT_LE(record->StartPos, record->EndPos);
        if (parentRecord && !child->Prev) {
            EXPECT_EQ(record->StartPos, parentRecord->StartPos);
        }
        if (parentRecord && !child->Next) {
            EXPECT_EQ(record->EndPos, parentRecord->EndPos);
        }
        if (child->Next) {
            EXPECT_EQ(record->EndPos, InfoListClass1::Record(child->Next)->StartPos);
        }
        ExpectTiled(child);
    }
}

// A file of the lesson-making fixtures.
inline std::string LessonFixture(const std::string& name) {
    return std::string(VOREL_LESSON_FIXTURES) + "/" + name;
}

// What the speech fixtures say, sentence by sentence, as their script speaks
// it.
inline const std::vector<std::string>& SpokenScript() {
    static const std::vector<std::string> script = {
        "Good morning, everyone.",
        "Today we are going to talk about the weather in spring.",
        "It rains a lot.",
        "Many people carry an umbrella when they leave home in the morning, just in case.",
        "Do you like the rain?",
        "I prefer sunny days.",
        "When I was a child, my grandmother lived in a small house by the river, and every summer "
        "we visited her, swam in the cold water, and ate fresh bread from the village baker.",
    };
    return script;
}

// The true sentence bounds (ms) of a speech fixture, which its script writes
// beside the recording.
inline std::vector<std::pair<int, int>> SpokenBounds(const std::string& fixturePath) {
    std::ifstream in(fixturePath.substr(0, fixturePath.rfind('.')) + ".bounds");
    std::vector<std::pair<int, int>> bounds;
    int start = 0, end = 0;
    while (in >> start >> end)
        bounds.emplace_back(start, end);
    return bounds;
}

} // namespace vorel::test
