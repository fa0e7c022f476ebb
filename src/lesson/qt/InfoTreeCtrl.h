#pragma once

#include "foundation/MemoryStreamClass.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonViewPort.h"
#include "lesson/ParagraphPresets.h"
#include "shell/LearnCommand.h"

#include <QTreeView>

#include <functional>
#include <string>

class QAction;
class QMenu;

namespace vorel {

class AudioOutputClass;
class InfoInputForm;
class InfoTreeModel;
class NetClass;
class TWMIn;

// The lesson view: the paragraphs of the loaded lesson in three columns. It
// owns the lesson in memory (the paragraph tree and the whole audio file,
// which is the decoder's source), loads it from the server or from local
// files, saves it back, and carries the editing and playback keys and the
// pop-up menu. It drives the main window only through posted commands.
class InfoTreeCtrl : public QTreeView, public LessonViewPort {
    Q_OBJECT
public:
    using CommandPoster = std::function<void(LearnCommand)>;
    // Shows the editor modally; true on OK. Tests drive the editor directly.
    using EditorRunner = std::function<bool(InfoInputForm&)>;

    // net may be null: then only local lessons can be loaded.
    InfoTreeCtrl(TWMIn& audioIn, AudioOutputClass& audioOut, NetClass* net,
                 QWidget* parent = nullptr);
    // Stops the output and waits, then lets go of the audio data.
    ~InfoTreeCtrl() override;

    // LessonViewPort
    void ClearLesson(bool withAudio) override;
    void DownloadAudio(const std::string& fileId) override;
    void DownloadInfo(const std::string& fileId) override;
    void UploadAudio() override;
    void UploadInfo() override;
    void LoadAudioFile(const std::string& path) override;
    void LoadInfoFile(const std::string& path) override;
    bool ConfirmReplaceLesson() override;
    const std::string& LessonId() const override { return lessonId_; }
    void SetLessonId(const std::string& id) override { lessonId_ = id; }
    const std::string& LessonTitle() const override { return lessonTitle_; }
    void SetLessonTitle(const std::string& title) override;
    bool MayEdit() const override { return mayEdit_; }
    void SetMayEdit(bool mayEdit) override { mayEdit_ = mayEdit; }
    bool AudioModified() const override { return audioModified_; }
    void SetAudioModified(bool modified) override { audioModified_ = modified; }
    bool InfoModified() const override { return infoModified_; }
    void SetInfoModified(bool modified) override { infoModified_ = modified; }
    uint32_t ColumnFlags() const override;
    void SetColumnFlags(uint32_t flags) override;
    // Changing the tree directly must be followed by RebuildRows.
    InfoListClass1& Paragraphs() override { return paragraphs_; }

    // Wiring by the main window and the dictation window.
    void SetCommandPoster(CommandPoster poster) { post_ = std::move(poster); }
    void SetEditorRunner(EditorRunner runner) { runEditor_ = std::move(runner); }
    // The pop-up entries "听写" and "查看听写记录" appear once these are set.
    void SetDictationCommands(std::function<void(LinkNode* focused)> startDictation,
                              std::function<void()> showRecords);
    void SetPlaybackIcons(const QIcon& play, const QIcon& pause, const QIcon& stop);
    // The keys [ and ]: one speed step slower or faster.
    void SetTempoKeys(std::function<void()> slower, std::function<void()> faster);
    // Moves the focus to the next (forward) or previous visible paragraph;
    // false when there is none.
    bool StepParagraph(bool forward);

    InfoTreeModel& Model() const { return *model_; }
    MemoryStreamClass& AudioData() { return audioData_; }
    LinkNode* FocusedParagraph() const;
    void FocusParagraph(LinkNode* node);

    // One row per paragraph, multi-line rows for paragraphs without
    // children, every row expanded.
    void RebuildRows();
    void NewParagraph(NewParagraphMode mode, LinkNode* reference);
    void EditParagraph();
    void DeleteParagraph();
    void ShowKeyHelp();
    static QString KeyHelpText();

    // The pop-up menu with its entries enabled for the current state.
    QMenu* PopupMenu();
    void UpdatePopupMenu();

    // Local lessons: an MP3 or a *.info from disk with its companion beside
    // it. Such a lesson may always be edited and is saved to its own file.
    void OpenLocalLesson(const std::string& chosenPath);
    bool IsLocalLesson() const { return !localInfoPath_.empty(); }
    const std::string& LocalInfoPath() const { return localInfoPath_; }
    // Saves the changes where the lesson belongs: its own file or the server.
    void SaveLesson();
    // The lesson's name for the window title (empty: no lesson): the file's
    // base name of a local lesson, the catalog's title of a downloaded one.
    QString LessonName() const { return lessonName_; }

Q_SIGNALS:
    void LessonChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void BuildPopupMenu();
    void Post(LearnCommand command);
    bool RunEditor(InfoInputForm& form);
    // Points the decoder at AudioData and the output at the decoder.
    void AttachAudio();
    void DetachAudio();
    void PlayFromStart();
    void MoveCurrent(CursorAction action);

    TWMIn& audioIn_;
    AudioOutputClass& audioOut_;
    NetClass* net_;

    bool audioModified_ = false;
    std::string lessonTitle_;
    bool mayEdit_ = false;
    std::string lessonId_ = "-1";
    InfoListClass1 paragraphs_;
    bool infoModified_ = false;
    MemoryStreamClass audioData_;
    InfoTreeModel* model_ = nullptr;
    std::string localInfoPath_;
    QString lessonName_;

    CommandPoster post_;
    EditorRunner runEditor_;
    std::function<void(LinkNode*)> startDictation_;
    std::function<void()> showRecords_;
    std::function<void()> slower_;
    std::function<void()> faster_;

    QMenu* popup_ = nullptr;
    QAction* playItem_ = nullptr;
    QAction* pauseItem_ = nullptr;
    QAction* stopItem_ = nullptr;
    QAction* dictationSeparator_ = nullptr;
    QAction* dictationItem_ = nullptr;
    QAction* recordsItem_ = nullptr;
    QAction* expandItem_ = nullptr;
    QAction* expandAllItem_ = nullptr;
    QAction* collapseAllItem_ = nullptr;
};

} // namespace vorel
