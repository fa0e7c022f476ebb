#include "lesson/DirTreeLogic.h"

#include "foundation/Exception.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "foundation/TextParsing.h"
#include "lesson/CatalogObserver.h"
#include "lesson/LessonViewPort.h"
#include "net/NetClass.h"
#include "net/Protocol.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

namespace vorel {

namespace {

std::optional<int32_t> AsNumber(const std::string& text) {
    const auto value =
        ParseNumber(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    if (!value)
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// A catalog as the server keeps it ends with its closing marker as the very
// last byte; anything else is cut short or not a catalog at all.
bool LoadedWhole(MemoryStreamClass& stream) {
    const int64_t size = stream.GetSize();
    return size == 0 || (!stream.AtEnd() && stream.GetPosition() == size &&
                         static_cast<uint8_t>(stream.Memory()[size - 1]) == LinkTreeClass::kEnd);
}

} // namespace

DirTreeLogic::DirTreeLogic(LessonViewPort& lesson, NetClass& net, Hooks hooks)
    : lesson_(lesson), net_(net), hooks_(std::move(hooks)) {}

void DirTreeLogic::ClearCatalog() {
    if (observer_)
        observer_->BeginReset();
    catalog_.DeleteChildren(catalog_.Root(), true);
    loaded_ = nullptr;
    modified_ = false;
    whole_ = false;
    if (observer_)
        observer_->EndReset();
}

void DirTreeLogic::DownloadCatalog() {
    MemoryStreamClass stream;
    net_.DownloadByID(Local("下载目录信息"), protocol::KindId(protocol::FileKind::Catalog),
                      protocol::kCatalogFileId, protocol::kCatalogPath, stream);
    LoadCatalog(stream);
}

void DirTreeLogic::LoadCatalog(MemoryStreamClass& stream) {
    if (observer_)
        observer_->BeginReset();
    bool whole = false;
    try {
        catalog_.LoadFromStream(stream, catalog_.Root());
        // Real catalogs are a few levels deep; a far deeper one is damaged or
        // hostile and would only make the view unusable.
        whole = LoadedWhole(stream) && LinkTreeClass::SubtreeDepth(catalog_.Root()) <= kMaxDepth;
    } catch (const Exception&) {
        whole = false;
    }
    if (!whole)
        catalog_.DeleteChildren(catalog_.Root(), true);
    whole_ = whole;
    if (observer_)
        observer_->EndReset();
    if (!whole)
        throw Exception(Local("目录信息不完整或已损坏"));
}

void DirTreeLogic::UploadCatalog() {
    // A partial catalog would replace everyone's on the server.
    if (!whole_)
        throw Exception(Local("目录信息没有完整下载，不能上载"));
    MemoryStreamClass stream;
    catalog_.SaveToStream(stream, catalog_.Root());
    stream.SetPosition(0);
    net_.Upload(Local("上载目录信息"), protocol::KindId(protocol::FileKind::Catalog),
                protocol::kCatalogFileId, protocol::kCatalogPath, stream);
    modified_ = false;
}

void DirTreeLogic::SetLoaded(LinkNode* node) {
    LinkNode* previous = loaded_;
    loaded_ = node;
    if (observer_ && previous)
        observer_->MarkChanged(previous);
    if (observer_ && node)
        observer_->MarkChanged(node);
}

bool DirTreeLogic::MayReplaceLesson() {
    if (!lesson_.InfoModified() && !lesson_.AudioModified())
        return true;
    return lesson_.ConfirmReplaceLesson();
}

void DirTreeLogic::LoadLesson(LinkNode* node) {
    const DirRec1* entry = DirListClass1::Record(node);
    if (!entry || LinkTreeClass::HasChildren(node))
        return;
    if (hooks_.StopAudio)
        hooks_.StopAudio();
    if (AsNumber(lesson_.LessonId()) == entry->Id)
        return;
    if (!MayReplaceLesson())
        return;
    const std::string lessonId = std::to_string(entry->Id);
    // A failure raises with the current lesson and its mark untouched; the
    // failed entry is not the loaded one, so choosing it again retries.
    lesson_.DownloadLesson(lessonId);
    lesson_.SetLessonTitle(DirListClass1::CatalogPath(node));
    SetLoaded(node);
    const bool mayEdit = net_.CheckRights(lessonId);
    if (hooks_.Post)
        hooks_.Post(mayEdit ? ViewRequest::ShowSave : ViewRequest::HideSave);
    lesson_.SetMayEdit(mayEdit);
}

LinkNode* DirTreeLogic::AddEntry(const DirEntryInput& input) {
    catalog_.NewCurrent();
    catalog_.SetCurrentName(input.Name);
    catalog_.SetCurrentDescription(input.Description);
    int32_t id = 0;
    if (!IsBlank(input.InfoFileName)) {
        try {
            id = net_.AddCatalog(input.InfoFileName, input.AudioFileName);
        } catch (...) {
            catalog_.FreeCurrent();
            throw;
        }
    }
    catalog_.SetCurrentId(id);
    const int32_t row = catalog_.Root()->ChildCount;
    if (observer_)
        observer_->BeginInsertTopLevel(row);
    LinkNode* node = catalog_.AddCurrent(nullptr);
    if (observer_)
        observer_->EndInsertTopLevel();
    // Registered with the server: it must reach the next upload even when
    // its files fail to open.
    modified_ = true;
    // The mark would claim the previous lesson is still the loaded one.
    SetLoaded(nullptr);
    lesson_.StartLesson(std::to_string(id));
    // An entry the learner adds is his own lesson: its changes go to the
    // server, not to the save-as-local offer for lessons of others.
    lesson_.SetMayEdit(true);
    lesson_.SetLessonTitle(input.Name);
    if (FileExists(input.AudioPath)) {
        lesson_.LoadAudioFile(input.AudioPath);
        lesson_.SetAudioModified(true);
    }
    if (FileExists(input.InfoPath)) {
        lesson_.LoadInfoFile(input.InfoPath);
        lesson_.SetInfoModified(true);
    }
    return node;
}

DirPopupState DirTreeLogic::PopupFor(const LinkNode* node, bool expanded) {
    DirPopupState state;
    if (!node)
        return state;
    const bool branch = LinkTreeClass::HasChildren(node);
    state.Load = !branch;
    state.Toggle = branch;
    state.ShowCollapse = branch && expanded;
    state.ExpandAll = branch;
    state.CollapseAll = branch;
    return state;
}

} // namespace vorel
