#pragma once

#include "lesson/making/RecordingProfile.h"

#include <QObject>

#include <functional>
#include <string>

class QAction;
class QMenu;
class QWidget;

namespace vorel {

class InfoTreeCtrl;
struct LinkNode;

// "导入文本...": a transcript for the lesson view's focused paragraph, or for
// the whole recording of a lesson without paragraphs. The recording is
// analysed off the main thread, the sentences aligned to its speech, and the
// paragraph's children (or the lesson) replaced in one undoable step. The
// entry sits in the view's pop-up menu and in any menu it is added to.
class TranscriptCommands : public QObject {
    Q_OBJECT
public:
    // Returns the chosen file (file-system bytes), "" when cancelled.
    using FileChooser = std::function<std::string()>;

    // view outlives the commands; window parents the dialogs.
    TranscriptCommands(InfoTreeCtrl& view, QWidget* window);

    void AddTo(QMenu* menu);
    QAction* ImportAction() const { return importItem_; }
    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

    // Whether a transcript can go somewhere now: a recording, the right to
    // edit, and a focused paragraph or no paragraphs at all.
    bool CanImport() const;
    void UpdateAction();
    // Chooses a file and imports it.
    void ImportText();
    // Imports the transcript at path; errors are shown and leave the lesson
    // as it was. True when the lesson changed.
    bool ImportFile(const std::string& path);

private:
    // The lesson's recording, decoded on a worker thread while the window
    // shows that it is busy.
    RecordingProfile::Result AnalyseRecording();
    std::string ChooseFile();

    InfoTreeCtrl& view_;
    QWidget* window_;
    QAction* importItem_;
    FileChooser chooseFile_;
};

} // namespace vorel
