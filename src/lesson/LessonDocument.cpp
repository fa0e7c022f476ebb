#include "lesson/LessonDocument.h"

#include "audio/AudioOutputClass.h"
#include "audio/EAuException.h"
#include "audio/TWMIn.h"
#include "foundation/Exception.h"
#include "foundation/FileStreamClass.h"
#include "foundation/TextCodec.h"
#include "lesson/LessonFiles.h"
#include "lesson/LessonObserver.h"
#include "lesson/ParagraphBounds.h"
#include "lesson/UnsavedChanges.h"
#include "net/NetClass.h"
#include "net/Protocol.h"

#include <algorithm>
#include <filesystem>

namespace vorel {

LessonDocument::LessonDocument(TWMIn& audioIn, AudioOutputClass& audioOut, NetClass* net)
    : audioIn_(audioIn), audioOut_(audioOut), net_(net) {}

LessonDocument::~LessonDocument() {
    audioOut_.Stop(false);
    DetachAudio();
}

void LessonDocument::AddObserver(LessonObserver* observer) {
    observers_.push_back(observer);
}

void LessonDocument::RemoveObserver(LessonObserver* observer) {
    std::erase(observers_, observer);
}

template <typename Call> void LessonDocument::Tell(Call call) {
    for (LessonObserver* observer : observers_)
        call(*observer);
}

NetClass& LessonDocument::Net() const {
    if (!net_)
        throw Exception(Local("没有服务器连接"));
    return *net_;
}

void LessonDocument::SetName(const std::string& name) {
    name_ = name;
    Tell([](LessonObserver& o) { o.NameChanged(); });
}

void LessonDocument::ReplaceParagraphs(const std::function<void()>& change) {
    Tell([](LessonObserver& o) { o.BeginReset(); });
    try {
        change();
    } catch (...) {
        Tell([](LessonObserver& o) { o.EndReset(); });
        throw;
    }
    Tell([](LessonObserver& o) { o.EndReset(); });
}

void LessonDocument::SetColumnFlags(uint32_t flags) {
    if (flags == columnFlags_)
        return;
    columnFlags_ = flags;
    Tell([](LessonObserver& o) { o.ColumnFlagsChanged(); });
}

void LessonDocument::SetLessonTitle(const std::string& title) {
    title_ = title;
    SetName(title);
}

// Audio ------------------------------------------------------------------------

void LessonDocument::DetachAudio() {
    // The decoder must not keep reading data that is about to change.
    audioIn_.SetStream(nullptr);
    audioData_.Clear();
}

void LessonDocument::AttachAudio() {
    audioIn_.SetStream(&audioData_);
    audioIn_.OpenSource();
    if (!audioIn_.Opened()) {
        DetachAudio();
        throw EAuException(Local("无法解码音频数据"));
    }
    audioOut_.SetInput(&audioIn_);
}

bool LessonDocument::HasAudio() const {
    return audioIn_.Opened();
}

int64_t LessonDocument::AudioDuration() const {
    return audioIn_.Duration();
}

// Whole lessons ---------------------------------------------------------------

void LessonDocument::ClearLesson(bool withAudio) {
    if (withAudio)
        audioOut_.Stop(false);
    ReplaceParagraphs([this] { paragraphs_.DeleteChildren(paragraphs_.Root(), true); });
    if (withAudio) {
        DetachAudio();
        localInfoPath_.clear();
        SetName({});
    }
}

void LessonDocument::StartLesson(const std::string& lessonId) {
    ClearLesson(true);
    // Flags of the previous lesson must not outlive its data.
    infoModified_ = false;
    audioModified_ = false;
    lessonId_ = lessonId;
}

void LessonDocument::ForgetLesson() {
    StartLesson("-1");
    mayEdit_ = false;
}

void LessonDocument::DownloadLesson(const std::string& lessonId) {
    NetClass& net = Net();
    MemoryStreamClass audio;
    net.DownloadByID(Local("下载音频文件"), protocol::KindId(protocol::FileKind::Audio), lessonId,
                     protocol::kAudioPath, audio);
    MemoryStreamClass info;
    net.DownloadByID(Local("下载复读信息"), protocol::KindId(protocol::FileKind::Info), lessonId,
                     protocol::kInfoPath, info);
    // Both are checked before anything of the current lesson goes.
    InfoListClass1 probe;
    info.SeekTo(0);
    LessonFiles::LoadInfo(info, probe);
    {
        TWMIn decoder;
        audio.SeekTo(0);
        decoder.SetStream(&audio);
        decoder.OpenSource();
        const bool decodes = decoder.Opened();
        decoder.SetStream(nullptr);
        if (!decodes)
            throw EAuException(Local("无法解码音频数据"));
    }
    StartLesson(lessonId);
    audio.SeekTo(0);
    audioData_.LoadFromStream(audio);
    AttachAudio();
    info.SeekTo(0);
    ReplaceParagraphs([&] { LessonFiles::LoadInfo(info, paragraphs_); });
}

void LessonDocument::DownloadAudio(const std::string& fileId) {
    NetClass& net = Net();
    DetachAudio();
    localInfoPath_.clear();
    net.DownloadByID(Local("下载音频文件"), protocol::KindId(protocol::FileKind::Audio), fileId,
                     protocol::kAudioPath, audioData_);
    audioModified_ = false;
    AttachAudio();
}

void LessonDocument::DownloadInfo(const std::string& fileId) {
    NetClass& net = Net();
    MemoryStreamClass info;
    net.DownloadByID(Local("下载复读信息"), protocol::KindId(protocol::FileKind::Info), fileId,
                     protocol::kInfoPath, info);
    localInfoPath_.clear();
    ReplaceParagraphs([&] { LessonFiles::LoadInfo(info, paragraphs_); });
    infoModified_ = false;
}

void LessonDocument::UploadAudio() {
    NetClass& net = Net();
    audioOut_.Stop(false);
    audioData_.SeekTo(0);
    net.Upload(Local("上传音频文件"), protocol::KindId(protocol::FileKind::Audio), lessonId_,
               protocol::kAudioPath, audioData_);
    audioModified_ = false;
}

void LessonDocument::UploadInfo() {
    NetClass& net = Net();
    MemoryStreamClass info;
    paragraphs_.SaveToStream(info, paragraphs_.Root());
    info.SeekTo(0);
    net.Upload(Local("上传复读信息"), protocol::KindId(protocol::FileKind::Info), lessonId_,
               protocol::kInfoPath, info);
    infoModified_ = false;
}

void LessonDocument::LoadAudioFile(const std::string& path) {
    audioOut_.Stop(false);
    DetachAudio();
    std::error_code error;
    // Opening a file stream creates a missing file; reading never should.
    if (!std::filesystem::is_regular_file(path, error))
        throw Exception(Local("访问文件出错:") + path);
    {
        FileStreamClass file(path, FileStreamClass::kGenericRead, FileStreamClass::kShareRead);
        audioData_.LoadFromStream(file);
    }
    audioModified_ = false;
    AttachAudio();
}

void LessonDocument::LoadInfoFile(const std::string& path) {
    ReplaceParagraphs([&] { LessonFiles::LoadInfoFile(path, paragraphs_); });
    infoModified_ = false;
}

void LessonDocument::OpenLocalLesson(const std::string& chosenPath) {
    const LocalLessonPaths paths = LessonFiles::Resolve(chosenPath);
    if (paths.InfoExists) {
        // A damaged file raises here, before anything of the current lesson goes.
        InfoListClass1 probe;
        LessonFiles::LoadInfoFile(paths.Info, probe);
    }
    ClearLesson(true);
    if (!paths.Audio.empty())
        LoadAudioFile(paths.Audio);
    if (paths.InfoExists)
        LoadInfoFile(paths.Info);
    localInfoPath_ = paths.Info;
    lessonId_ = "-1";
    title_ = TextCodec::FromUtf8(std::filesystem::path(paths.Info).stem().string());
    mayEdit_ = true;
    infoModified_ = false;
    audioModified_ = false;
    SetName(title_);
}

void LessonDocument::SaveLesson() {
    if (IsLocalLesson()) {
        if (infoModified_) {
            LessonFiles::SaveInfoFile(paragraphs_, localInfoPath_);
            infoModified_ = false;
        }
        return;
    }
    if (infoModified_)
        UploadInfo();
    if (audioModified_)
        UploadAudio();
}

bool LessonDocument::ConfirmReplaceLesson() {
    if (!infoModified_ && !audioModified_)
        return true;
    switch (UnsavedChanges::AskBeforeReplace()) {
    case UnsavedChoice::Save:
        SaveLesson();
        return true;
    case UnsavedChoice::Discard:
        return true;
    case UnsavedChoice::Keep:
    default:
        return false;
    }
}

// Edits ----------------------------------------------------------------------

LinkNode* LessonDocument::NewParagraph(NewParagraphMode mode, LinkNode* reference,
                                       const InfoRec1& values) {
    const bool child = mode == NewParagraphMode::Child;
    if (!child && !reference)
        return nullptr;
    LinkNode* parent = child ? reference : reference->Parent;
    const int32_t row = child ? (reference ? reference : paragraphs_.Root())->ChildCount
                              : reference->Index + (mode == NewParagraphMode::After ? 1 : 0);
    // The top level is null to observers, as it is to AddParagraph.
    LinkNode* shownParent = parent == paragraphs_.Root() ? nullptr : parent;
    Tell([&](LessonObserver& o) { o.BeginInsert(shownParent, row); });
    LinkNode* node =
        child ? paragraphs_.AddParagraph(reference, values.Description, values.StartPos,
                                         values.EndPos, values.ForeignText, values.Translation)
        : mode == NewParagraphMode::After
            ? paragraphs_.InsertParagraphAfter(reference, values.Description, values.StartPos,
                                               values.EndPos, values.ForeignText,
                                               values.Translation)
            : paragraphs_.InsertParagraphBefore(reference, values.Description, values.StartPos,
                                                values.EndPos, values.ForeignText,
                                                values.Translation);
    Tell([](LessonObserver& o) { o.EndInsert(); });
    ParagraphBounds::PropagateBounds(node, values.EndPos, values.StartPos);
    infoModified_ = true;
    return node;
}

void LessonDocument::ApplyEdit(LinkNode* node, const InfoRec1& values) {
    InfoRec1* record = InfoListClass1::Record(node);
    if (!record)
        return;
    record->StartPos = values.StartPos;
    record->EndPos = values.EndPos;
    record->Description = values.Description;
    record->ForeignText = values.ForeignText;
    record->Translation = values.Translation;
    ParagraphBounds::PropagateBounds(node, values.EndPos, values.StartPos);
    ParagraphBounds::SetEndDown(node->LastChild, values.EndPos);
    ParagraphBounds::SetStartDown(node->FirstChild, values.StartPos);
    Tell([node](LessonObserver& o) { o.ParagraphChanged(node); });
    infoModified_ = true;
}

LinkNode* LessonDocument::DeleteParagraph(LinkNode* node) {
    if (!node || node == paragraphs_.Root())
        return nullptr;
    LinkNode* next = ParagraphPresets::FocusAfterDelete(node);
    Tell([node](LessonObserver& o) { o.BeginRemove(node); });
    paragraphs_.DeleteNode(node, true);
    Tell([](LessonObserver& o) { o.EndRemove(); });
    infoModified_ = true;
    return next;
}

} // namespace vorel
