// Loads arbitrary bytes as the catalog from the server: either it loads
// whole, and then saving and loading it again gives the same bytes, or it is
// refused with the catalog left empty.
#include "lesson/RecordingLessonView.h"

#include "foundation/Exception.h"
#include "foundation/MemoryStreamClass.h"
#include "lesson/DirTreeLogic.h"
#include "net/NetClass.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_catalog: %s\n", what);
        std::abort();
    }
}

bool Load(vorel::DirTreeLogic& logic, const void* data, size_t size) {
    vorel::MemoryStreamClass stream;
    stream.WriteBuffer(data, static_cast<int32_t>(size));
    stream.SetPosition(0);
    try {
        logic.LoadCatalog(stream);
        return true;
    } catch (const vorel::Exception&) {
        return false;
    }
}

void Save(vorel::DirTreeLogic& logic, vorel::MemoryStreamClass& stream) {
    logic.Catalog().SaveToStream(stream, logic.Catalog().Root());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    vorel::test::RecordingLessonView lesson;
    vorel::NetClass net("http://127.0.0.1:9/");
    vorel::DirTreeLogic logic(lesson, net, {});
    if (!Load(logic, data, size)) {
        Require(logic.Catalog().Root()->ChildCount == 0, "refused catalog left entries");
        Require(!logic.DownloadedWhole(), "refused catalog counts as whole");
        return 0;
    }
    vorel::MemoryStreamClass first;
    Save(logic, first);
    vorel::DirTreeLogic again(lesson, net, {});
    Require(Load(again, first.Memory(), static_cast<size_t>(first.GetSize())),
            "a saved catalog does not load");
    vorel::MemoryStreamClass second;
    Save(again, second);
    // An empty catalog saves no bytes, and an empty stream has no memory.
    Require(first.GetSize() == second.GetSize() &&
                (first.GetSize() == 0 || std::memcmp(first.Memory(), second.Memory(),
                                                     static_cast<size_t>(first.GetSize())) == 0),
            "saving is not stable");
    return 0;
}
