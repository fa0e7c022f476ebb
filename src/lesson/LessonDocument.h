#pragma once

#include "foundation/MemoryStreamClass.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonHistory.h"
#include "lesson/LessonViewPort.h"
#include "lesson/ParagraphPresets.h"

#include <functional>
#include <string>
#include <vector>

namespace vorel {

class AudioOutputClass;
class LessonObserver;
class NetClass;
class TWMIn;

// The loaded lesson: its paragraph tree, the whole audio file (the decoder's
// source), its id, title and flags. It loads the lesson from the server or
// from local files, saves it back, and makes every edit of the paragraphs,
// telling its observers before and after each change.
class LessonDocument : public LessonViewPort {
public:
    // net may be null: then only local lessons can be loaded.
    LessonDocument(TWMIn& audioIn, AudioOutputClass& audioOut, NetClass* net);
    // Stops the output and waits, then lets go of the audio data.
    ~LessonDocument() override;
    LessonDocument(const LessonDocument&) = delete;
    LessonDocument& operator=(const LessonDocument&) = delete;

    void AddObserver(LessonObserver* observer);
    void RemoveObserver(LessonObserver* observer);

    // LessonViewPort
    void ClearLesson(bool withAudio) override;
    void StartLesson(const std::string& lessonId) override;
    void ForgetLesson() override;
    void DownloadLesson(const std::string& lessonId) override;
    void UploadAudio() override;
    void UploadInfo() override;
    void LoadAudioFile(const std::string& path) override;
    void LoadInfoFile(const std::string& path) override;
    bool ConfirmReplaceLesson() override;
    const std::string& LessonId() const override { return lessonId_; }
    void SetLessonId(const std::string& id) override { lessonId_ = id; }
    const std::string& LessonTitle() const override { return title_; }
    void SetLessonTitle(const std::string& title) override;
    bool MayEdit() const override { return mayEdit_; }
    void SetMayEdit(bool mayEdit) override { mayEdit_ = mayEdit; }
    bool AudioModified() const override { return audioModified_; }
    void SetAudioModified(bool modified) override { audioModified_ = modified; }
    bool InfoModified() const override { return infoModified_; }
    // False: the tree as it is now counts as saved (undo back to it clears
    // the flag again); true: it counts as unsaved.
    void SetInfoModified(bool modified) override;
    uint32_t ColumnFlags() const override { return columnFlags_; }
    void SetColumnFlags(uint32_t flags) override;
    // Changing the tree directly must happen inside ReplaceParagraphs.
    InfoListClass1& Paragraphs() override { return paragraphs_; }
    const InfoListClass1& Paragraphs() const { return paragraphs_; }

    // Runs change, which may rebuild the whole tree, as one reset; a change
    // of the tree is one undo step and marks the paragraphs modified.
    void ReplaceParagraphs(const std::function<void()>& change);

    // Undo and redo of the paragraph edits since the lesson was loaded; the
    // modified flag follows (back at the saved tree it is clear). False when
    // there was no step.
    bool CanUndo() const { return history_.CanUndo(); }
    bool CanRedo() const { return history_.CanRedo(); }
    bool Undo();
    bool Redo();

    // Local lessons: an MP3 or a *.info from disk with its companion beside
    // it. Such a lesson may always be edited and is saved to its own file.
    // A damaged *.info raises before anything of the current lesson goes.
    void OpenLocalLesson(const std::string& chosenPath);
    bool IsLocalLesson() const { return !localInfoPath_.empty(); }
    const std::string& LocalInfoPath() const { return localInfoPath_; }
    // Whether the changes may be saved where the lesson belongs: its own
    // file, or the server for a lesson the learner has the right to edit.
    bool MaySaveInPlace() const { return IsLocalLesson() || mayEdit_; }
    // Saves the changes where the lesson belongs, or, without the right to,
    // as a local lesson in a folder the chooser gives. False when the
    // learner chose no folder (nothing saved).
    bool SaveLesson();
    // Asks for the folder of SaveAsLocalLesson; returns "" when cancelled.
    using FolderChooser = std::function<std::string()>;
    void SetLocalFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }
    bool ChooseFolderAndSaveAsLocal();
    // Writes the recording and the paragraphs into folder (file-system
    // bytes) under the lesson's name, without replacing a file there, and
    // from then on the lesson is that local lesson. Returns its *.info path.
    std::string SaveAsLocalLesson(const std::string& folder);
    // The lesson's name for the window title (local text; empty: no lesson):
    // the file's base name of a local lesson, the catalog's title otherwise.
    const std::string& LessonName() const { return name_; }

    MemoryStreamClass& AudioData() { return audioData_; }
    bool HasAudio() const;
    // The decoded length in 100 ns units (0 without audio).
    int64_t AudioDuration() const;

    // Edits. Each keeps the neighbours' times contiguous and marks the
    // paragraphs modified.
    // A new paragraph as a child of reference (null: top level) or after or
    // before it; null when there is no place for it.
    LinkNode* NewParagraph(NewParagraphMode mode, LinkNode* reference, const InfoRec1& values);
    // The editor's values written to node; its children follow its bounds.
    void ApplyEdit(LinkNode* node, const InfoRec1& values);
    // Deletes node with its subtree; returns the paragraph to focus next.
    LinkNode* DeleteParagraph(LinkNode* node);

private:
    // Points the decoder at AudioData and the output at the decoder.
    void AttachAudio();
    void DetachAudio();
    NetClass& Net() const;
    void SetName(const std::string& name);
    template <typename Call> void Tell(Call call);
    // Runs change as one reset of the observers, without an undo step.
    void ResetTree(const std::function<void()>& change);
    std::string Snapshot();
    // After an edit: the tree as it is now is the next undo step.
    void RecordStep();
    // After a load: the tree as it is now is the saved state, nothing to undo.
    void RestartHistory();
    void Restore(const std::string& state);

    TWMIn& audioIn_;
    AudioOutputClass& audioOut_;
    NetClass* net_;
    std::vector<LessonObserver*> observers_;

    InfoListClass1 paragraphs_;
    LessonHistory history_;
    MemoryStreamClass audioData_;
    std::string lessonId_ = "-1";
    std::string title_;
    std::string name_;
    std::string localInfoPath_;
    FolderChooser chooseFolder_;
    bool mayEdit_ = false;
    bool audioModified_ = false;
    bool infoModified_ = false;
    uint32_t columnFlags_ = 3;
};

} // namespace vorel
