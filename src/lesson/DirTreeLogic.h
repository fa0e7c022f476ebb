#pragma once

#include "foundation/LinkTreeClass.h"
#include "lesson/DirListClass1.h"
#include "lesson/ViewRequest.h"

#include <functional>
#include <string>

namespace vorel {

class CatalogObserver;
class LessonViewPort;
class MemoryStreamClass;
class NetClass;

// What the entry dialog collected.
struct DirEntryInput {
    std::string Name;
    std::string Description;
    std::string InfoFileName;  // the edit's text, sent to the server
    std::string AudioFileName; // the edit's text, sent to the server
    // Full paths of the chosen files in the file system's own encoding (not
    // the catalog's text); may be empty.
    std::string InfoPath;
    std::string AudioPath;
};

// The enable rules of the catalog view's pop-up menu for the focused entry.
struct DirPopupState {
    bool Load = false;         // "载入"
    bool Toggle = false;       // "展开"/"折叠"
    bool ShowCollapse = false; // the toggle reads "折叠"
    bool ExpandAll = false;
    bool CollapseAll = false;
};

// The catalog view without its widgets: the catalog tree, the loaded
// lesson's entry, downloading and uploading the catalog, loading a lesson
// into the lesson view and adding a new entry. Changes of the tree reach the
// observer; requests for the main window go out through Post.
class DirTreeLogic {
public:
    // A catalog deeper than this many levels is refused as damaged.
    static constexpr int32_t kMaxDepth = LinkTreeClass::kMaxDepth;

    struct Hooks {
        std::function<void()> StopAudio; // stops the output and waits until idle
        std::function<void(ViewRequest)> Post;
    };

    DirTreeLogic(LessonViewPort& lesson, NetClass& net, Hooks hooks);
    DirTreeLogic(const DirTreeLogic&) = delete;
    DirTreeLogic& operator=(const DirTreeLogic&) = delete;

    void SetObserver(CatalogObserver* observer) { observer_ = observer; }

    DirListClass1& Catalog() { return catalog_; }
    const DirListClass1& Catalog() const { return catalog_; }
    LinkNode* LoadedNode() const { return loaded_; }
    bool CatalogModified() const { return modified_; }
    // Whether the catalog in memory is the whole one of the server.
    bool DownloadedWhole() const { return whole_; }

    // Empties the catalog; forgets the loaded entry and the modification.
    void ClearCatalog();
    // Fills the emptied catalog from the server. A catalog that does not
    // load completely leaves the view empty and raises.
    void DownloadCatalog();
    // The same from catalog bytes at the stream's position.
    void LoadCatalog(MemoryStreamClass& stream);
    // Uploads the whole catalog; refused unless it was downloaded whole.
    void UploadCatalog();

    // Loads the lesson of node (a leaf) into the lesson view.
    void LoadLesson(LinkNode* node);
    // Before the lesson view's lesson is replaced: true when it has no
    // unsaved change or the user let it go.
    bool MayReplaceLesson();
    // Adds a top-level entry from the dialog's input and opens its files.
    LinkNode* AddEntry(const DirEntryInput& input);

    static DirPopupState PopupFor(const LinkNode* node, bool expanded);

private:
    void SetLoaded(LinkNode* node);

    LessonViewPort& lesson_;
    NetClass& net_;
    Hooks hooks_;
    CatalogObserver* observer_ = nullptr;
    DirListClass1 catalog_;
    LinkNode* loaded_ = nullptr;
    bool modified_ = false;
    bool whole_ = false;
};

} // namespace vorel
