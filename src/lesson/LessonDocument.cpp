/*
 * Holds one lesson at a time: the paragraph tree, the raw audio bytes that feed the decoder, and
 * its flags. Each change of the tree runs inside a reset, insert or remove bracket that is told to
 * the observers. Edits then record a serialized snapshot in the history, so undo and redo rebuild
 * the tree by reloading a snapshot. Whole-lesson loads check any new paragraph data in a throwaway
 * tree before ClearLesson drops the current lesson, and RestartHistory then makes the loaded tree
 * the saved state. Saving goes to the local .info file, to the server, or to a new pair of files
 * in a chosen folder.
 */
#include "lesson/LessonDocument.h"

#include "audio/AudioOutputClass.h"
#include "audio/EAuException.h"
#include "audio/TWMIn.h"
#include "foundation/Exception.h"
#include "foundation/FileReplacement.h"
#include "foundation/FileStreamClass.h"
#include "foundation/TextCodec.h"
#include "lesson/LessonFiles.h"
#include "lesson/LessonObserver.h"
#include "lesson/ParagraphBounds.h"
#include "lesson/UnsavedChanges.h"
#include "media/DecoderChoice.h"
#include "net/NetClass.h"
#include "net/Protocol.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace vorel {

LessonDocument::LessonDocument(TWMIn& audioIn, AudioOutputClass& audioOut, NetClass* net)
    : audioIn_(audioIn), audioOut_(audioOut), net_(net) {}

// The output is stopped first so that nothing plays from the decoder while DetachAudio takes its
// stream away and clears the bytes.
LessonDocument::~LessonDocument() {
    audioOut_.Stop(false);
    DetachAudio();
}

void LessonDocument::AddObserver(LessonObserver* observer) {
    observers_.push_back(observer);
}

// std::erase drops every copy of the pointer, so an observer added twice is gone after one call.
void LessonDocument::RemoveObserver(LessonObserver* observer) {
    std::erase(observers_, observer);
}

// Observers are called in the order they were added. The loop runs over the vector itself, so an
// observer must not add or remove observers from inside a call.
template <typename Call> void LessonDocument::Tell(Call call) {
    for (LessonObserver* observer : observers_)
        call(*observer);
}

// Throws instead of returning, so each server action fails with a message when the document was
// built without a connection.
NetClass& LessonDocument::Net() const {
    if (!net_)
        throw Exception(Local("没有服务器连接"));
    return *net_;
}

void LessonDocument::SetName(const std::string& name) {
    name_ = name;
    Tell([](LessonObserver& o) { o.NameChanged(); });
}

// EndReset is sent on both paths, so observers are never left inside a reset; the exception is
// then passed on unchanged.
void LessonDocument::ResetTree(const std::function<void()>& change) {
    Tell([](LessonObserver& o) { o.BeginReset(); });
    try {
        change();
    } catch (...) {
        Tell([](LessonObserver& o) { o.EndReset(); });
        throw;
    }
    Tell([](LessonObserver& o) { o.EndReset(); });
}

void LessonDocument::ReplaceParagraphs(const std::function<void()>& change) {
    // A change that raised half-way is still a change of the tree.
    try {
        ResetTree(change);
    } catch (...) {
        RecordStep();
        throw;
    }
    RecordStep();
}

// Undo -------------------------------------------------------------------------

std::string LessonDocument::Snapshot() {
    // Serializes the whole tree in the same format as the uploaded repeat information, so Restore
    // can read it back through LessonFiles::LoadInfo. An empty stream may have no memory, hence
    // the fallback to an empty literal.
    MemoryStreamClass stream;
    paragraphs_.SaveToStream(stream, paragraphs_.Root());
    return std::string(stream.Memory() ? stream.Memory() : "",
                       static_cast<std::size_t>(stream.GetSize()));
}

void LessonDocument::RecordStep() {
    // The modified flag is set only when history_.Record returns true; otherwise it is left as it
    // was.
    if (history_.Record(Snapshot()))
        infoModified_ = true;
}

void LessonDocument::RestartHistory() {
    history_.Reset(Snapshot());
}

// With false, the current position becomes the saved mark, so Restore clears infoModified_
// whenever undo or redo comes back to it. With true, the history is told the current state is
// unsaved.
void LessonDocument::SetInfoModified(bool modified) {
    infoModified_ = modified;
    if (modified)
        history_.MarkUnsaved();
    else
        history_.MarkSaved();
}

void LessonDocument::Restore(const std::string& state) {
    // The snapshot is copied into a fresh stream and rewound, since LoadInfo reads from the
    // current position. The tree is then rebuilt as one reset, with no new undo step.
    MemoryStreamClass stream;
    stream.Write(state.data(), static_cast<int32_t>(state.size()));
    stream.SeekTo(0);
    ResetTree([&] { LessonFiles::LoadInfo(stream, paragraphs_); });
    infoModified_ = !history_.AtSaved();
}

bool LessonDocument::Undo() {
    // Without a step the history gives nothing back, the tree is untouched and false is returned.
    const std::optional<std::string> state = history_.Undo();
    if (state)
        Restore(*state);
    return state.has_value();
}

bool LessonDocument::Redo() {
    const std::optional<std::string> state = history_.Redo();
    if (state)
        Restore(*state);
    return state.has_value();
}

void LessonDocument::SetColumnFlags(uint32_t flags) {
    // Unchanged flags send no notification.
    if (flags == columnFlags_)
        return;
    columnFlags_ = flags;
    Tell([](LessonObserver& o) { o.ColumnFlagsChanged(); });
}

void LessonDocument::SetLessonTitle(const std::string& title) {
    // The title is also the lesson's shown name, so observers hear NameChanged.
    title_ = title;
    SetName(title);
}

// Audio ------------------------------------------------------------------------

void LessonDocument::DetachAudio() {
    // The decoder must not keep reading data that is about to change; nor
    // must anyone who reads it in the background.
    audioIn_.SetStream(nullptr);
    // Observers hear of the change after the decoder has lost its stream and before the bytes are
    // cleared.
    Tell([](LessonObserver& o) { o.AudioChanged(); });
    audioData_.Clear();
}

void LessonDocument::AttachAudio() {
    // The output gets the decoder only after the decoder has opened the bytes. On failure
    // DetachAudio clears them, so a failed attach leaves no audio at all.
    audioIn_.SetStream(&audioData_);
    audioIn_.OpenSource();
    if (!audioIn_.Opened()) {
        DetachAudio();
        throw EAuException(Local("无法解码音频数据"));
    }
    audioOut_.SetInput(&audioIn_);
    Tell([](LessonObserver& o) { o.AudioChanged(); });
}

bool LessonDocument::HasAudio() const {
    return audioIn_.Opened();
}

int64_t LessonDocument::AudioDuration() const {
    return audioIn_.Duration();
}

// Whole lessons ---------------------------------------------------------------

void LessonDocument::ClearLesson(bool withAudio) {
    // Clearing without audio is an ordinary undoable step of the paragraphs; the audio, the name
    // and the history stay.
    if (!withAudio) {
        ReplaceParagraphs([this] { paragraphs_.DeleteChildren(paragraphs_.Root(), true); });
        return;
    }
    audioOut_.Stop(false);
    // Without its audio the lesson is gone, and so are its undo steps.
    ResetTree([this] { paragraphs_.DeleteChildren(paragraphs_.Root(), true); });
    // Restarted after the reset, so the empty tree is the saved state.
    RestartHistory();
    DetachAudio();
    localInfoPath_.clear();
    SetName({});
}

void LessonDocument::StartLesson(const std::string& lessonId) {
    ClearLesson(true);
    // Flags of the previous lesson must not outlive its data.
    infoModified_ = false;
    audioModified_ = false;
    // ClearLesson leaves lessonId_ alone, so the new id is set here.
    lessonId_ = lessonId;
    RestartHistory();
}

void LessonDocument::ForgetLesson() {
    // "-1" is the id a document starts with and a local lesson gets; the edit right is withdrawn
    // after the restart.
    StartLesson("-1");
    mayEdit_ = false;
}

void LessonDocument::DownloadLesson(const std::string& lessonId) {
    // Both files are downloaded in full first. If either download, the probe load or the decoder
    // check throws, the current lesson is untouched.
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
    audio.SeekTo(0);
    if (!DecoderChoice::Open(audio))
        throw EAuException(Local("无法解码音频数据"));
    StartLesson(lessonId);
    // Rewound again because the decoder check was given the same stream; info is rewound likewise
    // before the second load.
    audio.SeekTo(0);
    audioData_.LoadFromStream(audio);
    AttachAudio();
    info.SeekTo(0);
    ResetTree([&] { LessonFiles::LoadInfo(info, paragraphs_); });
    // The downloaded tree becomes the saved state; loading it is not an undo step.
    RestartHistory();
}

void LessonDocument::UploadAudio() {
    NetClass& net = Net();
    // The output stops and the bytes are rewound so the upload reads them from the start. The
    // audio flag clears only when Upload returns; a throw leaves it set.
    audioOut_.Stop(false);
    audioData_.SeekTo(0);
    net.Upload(Local("上传音频文件"), protocol::KindId(protocol::FileKind::Audio), lessonId_,
               protocol::kAudioPath, audioData_);
    audioModified_ = false;
}

void LessonDocument::UploadInfo() {
    NetClass& net = Net();
    MemoryStreamClass info;
    // The tree is serialized afresh for each upload, and the history's saved mark moves here only
    // after Upload returns.
    paragraphs_.SaveToStream(info, paragraphs_.Root());
    info.SeekTo(0);
    net.Upload(Local("上传复读信息"), protocol::KindId(protocol::FileKind::Info), lessonId_,
               protocol::kInfoPath, info);
    SetInfoModified(false);
}

void LessonDocument::LoadAudioFile(const std::string& path) {
    audioOut_.Stop(false);
    // The current audio is let go before the file is checked, so a missing file leaves the lesson
    // without audio.
    DetachAudio();
    std::error_code error;
    // Opening a file stream creates a missing file; reading never should.
    if (!std::filesystem::is_regular_file(path, error))
        throw Exception(Local("访问文件出错:") + path);
    {
        // The file stream closes at the end of this block, before the bytes are decoded.
        FileStreamClass file(path, FileStreamClass::kGenericRead, FileStreamClass::kShareRead);
        audioData_.LoadFromStream(file);
    }
    // Cleared before AttachAudio, so a file that cannot be decoded leaves the flag clear and no
    // audio.
    audioModified_ = false;
    AttachAudio();
}

void LessonDocument::LoadInfoFile(const std::string& path) {
    // The flag and the history change only after LoadInfoFile returns; a throw passes through
    // ResetTree and leaves both as they were.
    ResetTree([&] { LessonFiles::LoadInfoFile(path, paragraphs_); });
    infoModified_ = false;
    RestartHistory();
}

void LessonDocument::OpenLocalLesson(const std::string& chosenPath) {
    // Resolve yields the audio path (empty when there is none) and the *.info path, along with
    // whether that file exists.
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
    // The *.info path is kept even when the file does not exist yet, so IsLocalLesson holds and
    // SaveLesson writes the paragraphs there.
    localInfoPath_ = paths.Info;
    lessonId_ = "-1";
    // The title is the info file's base name, converted from UTF-8 to local text; for example, a
    // file unit1.info gives "unit1".
    title_ = TextCodec::FromUtf8(std::filesystem::path(paths.Info).stem().string());
    mayEdit_ = true;
    infoModified_ = false;
    audioModified_ = false;
    RestartHistory();
    SetName(title_);
}

bool LessonDocument::SaveLesson() {
    // Without the right to save in place, it falls back to the folder chooser. A local lesson
    // writes only its paragraphs, and only when they changed. A server lesson uploads the
    // paragraphs, then the audio, each only when its flag is set. True is also returned when
    // nothing needed saving.
    if (!MaySaveInPlace())
        return ChooseFolderAndSaveAsLocal();
    if (IsLocalLesson()) {
        if (infoModified_) {
            LessonFiles::SaveInfoFile(paragraphs_, localInfoPath_);
            SetInfoModified(false);
        }
        return true;
    }
    if (infoModified_)
        UploadInfo();
    if (audioModified_)
        UploadAudio();
    return true;
}

bool LessonDocument::ChooseFolderAndSaveAsLocal() {
    // A missing chooser counts as a cancelled choice.
    const std::string folder = chooseFolder_ ? chooseFolder_() : std::string();
    if (folder.empty())
        return false;
    SaveAsLocalLesson(folder);
    return true;
}

namespace {

// The lesson's name as a file name (UTF-8): no separators or characters
// some file systems refuse; "课程" when nothing is left.
std::string FileNameOf(const std::string& localTitle) {
    // Bytes below 0x20 and the listed separators and reserved characters become '_'; the UTF-8
    // bytes of other characters are 0x80 or above and stay. Leading dots and spaces are then
    // stripped, so ". a/b" becomes "a_b".
    std::string name = TextCodec::ToUtf8(localTitle);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    while (!name.empty() && (name.front() == '.' || name.front() == ' '))
        name.erase(0, 1);
    return name.empty() ? std::string("课程") : name;
}

} // namespace

std::string LessonDocument::SaveAsLocalLesson(const std::string& folder) {
    // Audio must exist because the .mp3 of the pair is always written.
    if (!HasAudio())
        throw Exception(Local("音频文件未设置"));
    const std::filesystem::path dir(folder);
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error))
        throw Exception(Local("访问文件出错:") + folder);
    // A lesson saved before in the same folder stays: the next free number.
    const std::string base = FileNameOf(title_);
    std::filesystem::path audio;
    std::filesystem::path info;
    // Tries the stems "name", "name (2)" up to "name (1000)", taking the first one where neither
    // the .mp3 nor the .info exists. If all 1000 are taken, it throws.
    for (int n = 1; n <= 1000; ++n) {
        const std::string stem = n == 1 ? base : base + " (" + std::to_string(n) + ")";
        audio = dir / (stem + ".mp3");
        info = dir / (stem + ".info");
        if (!std::filesystem::exists(audio, error) && !std::filesystem::exists(info, error))
            break;
        if (n == 1000)
            throw Exception(Local("访问文件出错:") + folder);
    }
    audioOut_.Stop(false);
    const std::string_view audioBytes(audioData_.Memory() ? audioData_.Memory() : "",
                                      static_cast<std::size_t>(audioData_.GetSize()));
    // The audio bytes are written as they are under the .mp3 name through a ".saving" file beside
    // it. A false result throws before the .info is written.
    if (!FileReplacement::Replace(FileStorage::Files(), audio.string(), audio.string() + ".saving",
                                  audioBytes))
        throw Exception(Local("访问文件出错:") + audio.string());
    LessonFiles::SaveInfoFile(paragraphs_, info.string());
    // From now on the learner's own lesson, saved to its own file.
    localInfoPath_ = info.string();
    lessonId_ = "-1";
    // The title follows the stem actually used, for example "name (2)".
    title_ = TextCodec::FromUtf8(info.stem().string());
    mayEdit_ = true;
    audioModified_ = false;
    // Marks the just-written tree as the saved state.
    SetInfoModified(false);
    SetName(title_);
    return localInfoPath_;
}

bool LessonDocument::ConfirmReplaceLesson() {
    // Without a change, nothing is asked.
    if (!infoModified_ && !audioModified_)
        return true;
    switch (UnsavedChanges::AskBeforeReplace(MaySaveInPlace())) {
    case UnsavedChoice::Save:
        // Save may itself fall back to the folder chooser and return false when no folder was
        // chosen.
        return SaveLesson();
    case UnsavedChoice::SaveAsLocal:
        return ChooseFolderAndSaveAsLocal();
    case UnsavedChoice::Discard:
        return true;
    case UnsavedChoice::Keep:
    // Keep, and any other answer, keeps the current lesson: the caller gets false.
    default:
        return false;
    }
}

// Edits ----------------------------------------------------------------------

LinkNode* LessonDocument::NewParagraph(NewParagraphMode mode, LinkNode* reference,
                                       const InfoRec1& values) {
    // How the row is worked out: Child appends, so a reference with 3 children gives row 3 (a null
    // reference uses the root's count). After a reference at Index 2 gives row 3, and Before gives
    // row 2. Before and After need a reference, because its parent becomes the new node's parent.
    const bool child = mode == NewParagraphMode::Child;
    if (!child && !reference)
        return nullptr;
    LinkNode* parent = child ? reference : reference->Parent;
    const int32_t row = child ? (reference ? reference : paragraphs_.Root())->ChildCount
                              : reference->Index + (mode == NewParagraphMode::After ? 1 : 0);
    // The top level is null to observers, as it is to AddParagraph.
    LinkNode* shownParent = parent == paragraphs_.Root() ? nullptr : parent;
    // Observers are told the insert position before the tree changes, and EndInsert after it.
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
    // Neighbouring times are adjusted only after the observers have closed the insert.
    ParagraphBounds::PropagateBounds(node, values.EndPos, values.StartPos);
    // The flag is set directly, so it holds even when the history's Record reports nothing new.
    infoModified_ = true;
    RecordStep();
    return node;
}

void LessonDocument::ApplyEdit(LinkNode* node, const InfoRec1& values) {
    InfoRec1* record = InfoListClass1::Record(node);
    // A node without a record is ignored.
    if (!record)
        return;
    record->StartPos = values.StartPos;
    record->EndPos = values.EndPos;
    record->Description = values.Description;
    record->ForeignText = values.ForeignText;
    record->Translation = values.Translation;
    ParagraphBounds::PropagateBounds(node, values.EndPos, values.StartPos);
    // The node's last child takes its new end and its first child its new start, so the edge
    // children match the node's bounds.
    ParagraphBounds::SetEndDown(node->LastChild, values.EndPos);
    ParagraphBounds::SetStartDown(node->FirstChild, values.StartPos);
    // Only the edited node is reported to observers.
    Tell([node](LessonObserver& o) { o.ParagraphChanged(node); });
    infoModified_ = true;
    RecordStep();
}

LinkNode* LessonDocument::DeleteParagraph(LinkNode* node) {
    // Null and the root are refused with null.
    if (!node || node == paragraphs_.Root())
        return nullptr;
    // The focus target is found before deletion, while the node is still linked to its neighbours.
    LinkNode* next = ParagraphPresets::FocusAfterDelete(node);
    // BeginRemove sees the node while it is still in the tree.
    Tell([node](LessonObserver& o) { o.BeginRemove(node); });
    paragraphs_.DeleteNode(node, true);
    Tell([](LessonObserver& o) { o.EndRemove(); });
    infoModified_ = true;
    RecordStep();
    return next;
}

} // namespace vorel
