// Foundation figures, each a ratio against a peer measured in the same run:
//   memstream-append-ratio: appending 1,000,000 four-byte values to a memory
//     stream / appending the same bytes to a std::vector<char>
//   tree-roundtrip-ratio: saving and loading a 100,000-node link tree /
//     a memcpy of the saved bytes
//   tree-free-ratio: freeing a flat link tree of 1,000,000 nodes (one parent) /
//     building it
#include "BenchTiming.h"
#include "StringTree.h"

#include "foundation/MemoryStreamClass.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using vorel::bench::MedianSeconds;
volatile size_t g_sink = 0; // keeps the measured work from being optimised away

constexpr int kValues = 1000000;

void AppendToStream() {
    vorel::MemoryStreamClass stream;
    for (int i = 0; i < kValues; ++i)
        stream.WriteInteger(i);
    g_sink = g_sink + static_cast<size_t>(stream.GetSize()) + uint8_t(stream.Memory()[kValues]);
}

void AppendToVector() {
    std::vector<char> bytes;
    for (int i = 0; i < kValues; ++i) {
        const uint32_t v = static_cast<uint32_t>(i);
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        bytes.insert(bytes.end(), b, b + 4);
    }
    g_sink = g_sink + bytes.size() + uint8_t(bytes[kValues]);
}

// 100,000 nodes: 100 sections of 999 sentences each (with short texts).
void BuildTree(vorel::test::StringTree& tree) {
    for (int s = 0; s < 100; ++s) {
        vorel::LinkNode* section = tree.Add(nullptr, "section " + std::to_string(s));
        for (int n = 0; n < 999; ++n)
            tree.Add(section, "sentence " + std::to_string(n));
    }
}

} // namespace

int main() {
    constexpr int kRepetitions = 9;
    const double stream = MedianSeconds(kRepetitions, AppendToStream);
    const double vector = MedianSeconds(kRepetitions, AppendToVector);
    std::printf("memstream-append-ratio: %.2f\n", stream / vector);

    vorel::test::StringTree tree;
    BuildTree(tree);
    vorel::MemoryStreamClass reference;
    tree.SaveToStream(reference, nullptr);
    const double roundTrip = MedianSeconds(kRepetitions, [&] {
        vorel::MemoryStreamClass saved;
        tree.SaveToStream(saved, nullptr);
        saved.SeekTo(0);
        vorel::test::StringTree loaded;
        loaded.LoadFromStream(saved, nullptr);
        g_sink = g_sink + static_cast<size_t>(loaded.Root()->DescendantCount);
    });
    const auto size = static_cast<size_t>(reference.GetSize());
    std::vector<char> copy(size);
    const double memcpyTime = MedianSeconds(kRepetitions * 5, [&] {
        std::memcpy(copy.data(), reference.Memory(), size);
        g_sink = g_sink + static_cast<uint8_t>(copy[size / 2]);
    });
    std::printf("tree-roundtrip-ratio: %.1f\n", roundTrip / memcpyTime);

    // Building and freeing alternate, each timed on its own.
    constexpr int kFlatNodes = 1000000;
    std::vector<double> builds;
    std::vector<double> frees;
    for (int i = 0; i < 5; ++i) {
        vorel::test::StringTree flat;
        auto start = vorel::bench::Clock::now();
        vorel::LinkNode* parent = flat.Add(nullptr, "parent");
        for (int n = 0; n < kFlatNodes; ++n)
            flat.Add(parent, "leaf");
        builds.push_back(vorel::bench::SecondsSince(start));
        start = vorel::bench::Clock::now();
        flat.DeleteChildren(nullptr, true);
        frees.push_back(vorel::bench::SecondsSince(start));
        g_sink = g_sink + flat.released.size();
    }
    std::printf("tree-free-ratio: %.2f\n",
                vorel::bench::Median(frees) / vorel::bench::Median(builds));
    return 0;
}
