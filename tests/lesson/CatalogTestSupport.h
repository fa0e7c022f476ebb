/*
 * Makes catalog bytes in the server's format and provides a fixture that drives DirTreeLogic
 * against a loopback server. The byte builders fill a DirListClass1 one entry at a time through
 * its current entry (NewCurrent, setters, AddCurrent) and save it. The fixture logs in, serves
 * such bytes compressed, downloads them, and counts stop calls and posted view requests. Find and
 * Names then read the loaded catalog back.
 */
#pragma once

#include "RecordingLessonView.h"
#include "foundation/MemoryStreamClass.h"
#include "lesson/CatalogObserver.h"
#include "lesson/DirTreeLogic.h"
#include "net/NetTestSupport.h"
#include "support/RecordingMessageHelpers.h"

#include <string>
#include <vector>

namespace vorel::test {

struct CatalogEntry {
    std::string path; // names from the top down, joined by '/'
    int32_t id;
};

// Catalog bytes as the server keeps them, from entries given in pre-order.
inline std::string CatalogBytes(const std::vector<CatalogEntry>& entries) {
    DirListClass1 tree;
    std::vector<std::pair<std::string, LinkNode*>> made;
    // Entries must come in pre-order so that each parent is already in made. An unmatched parent
    // path leaves parent null and adds the entry at the top level. For "English/Book 2/Lesson 1",
    // the last slash is at 14, the parent path is "English/Book 2" and the name is "Lesson 1".
    for (const auto& entry : entries) {
        const size_t slash = entry.path.rfind('/');
        LinkNode* parent = nullptr;
        if (slash != std::string::npos)
            for (const auto& [path, node] : made)
                if (path == entry.path.substr(0, slash))
                    parent = node;
        tree.NewCurrent();
        tree.SetCurrentName(slash == std::string::npos ? entry.path : entry.path.substr(slash + 1));
        tree.SetCurrentDescription("about " + entry.path);
        tree.SetCurrentId(entry.id);
        made.emplace_back(entry.path, tree.AddCurrent(parent));
    }
    MemoryStreamClass stream;
    tree.SaveToStream(stream, nullptr);
    return Contents(stream);
}

// Catalog bytes of top-level entries (name, id) with empty descriptions.
inline std::string TopLevelCatalog(const std::vector<std::pair<std::string, int32_t>>& entries) {
    DirListClass1 tree;
    for (const auto& [name, id] : entries) {
        tree.NewCurrent();
        tree.SetCurrentName(name);
        tree.SetCurrentId(id);
        // A null parent adds each entry at the top level.
        tree.AddCurrent(nullptr);
    }
    MemoryStreamClass stream;
    tree.SaveToStream(stream, nullptr);
    return Contents(stream);
}

inline const std::vector<CatalogEntry>& SampleCatalog() {
    static const std::vector<CatalogEntry> entries = {
        {"English", 0},
        {"English/Book 2", 0},
        {"English/Book 2/Lesson 1", 7},
        {"English/Book 2/Lesson 2", 8},
        {"Physics", 0},
        {"Physics/Unit", 9},
    };
    return entries;
}

// The catalog logic on a loopback server with a recording lesson view.
struct CatalogFixture : NetFixture {
    RecordingLessonView lesson;
    RecordingMessageHelpers boxes;
    int stops = 0;
    std::vector<ViewRequest> posted;
    // Declared after lesson, stops and posted, so those members exist when logic is built. The
    // first callback counts stops and the second keeps each posted request.
    DirTreeLogic logic{
        lesson, net, {[this] { ++stops; }, [this](ViewRequest c) { posted.push_back(c); }}};

    void ServeCatalog(const std::string& bytes) {
        // One scripted OK reply carries the bytes compressed.
        server.Script({LoopbackServer::Ok(Compressed(bytes))});
    }
    void LoadSample() {
        LogIn("77");
        ServeCatalog(CatalogBytes(SampleCatalog()));
        logic.DownloadCatalog();
    }
    // The node at a path of names from the top level down.
    LinkNode* Find(const std::string& path) {
        // Walks the path one name at a time, taking the first child whose name matches. It returns
        // null as soon as a name is missing. For "Physics/Unit", the name "Physics" is cut at
        // slash 7, then the search resumes at 8, and "Unit" ends the path.
        LinkNode* node = logic.Catalog().Root();
        size_t start = 0;
        while (node && start <= path.size()) {
            const size_t slash = path.find('/', start);
            const std::string name = path.substr(start, slash - start);
            LinkNode* child = LinkTreeClass::FirstChild(node);
            while (child && DirListClass1::Record(child)->Name != name)
                child = child->Next;
            node = child;
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        return node;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        // Only top-level names are listed, in sibling order.
        for (LinkNode* n = LinkTreeClass::FirstChild(logic.Catalog().Root()); n; n = n->Next)
            names.push_back(DirListClass1::Record(n)->Name);
        return names;
    }
};

} // namespace vorel::test
