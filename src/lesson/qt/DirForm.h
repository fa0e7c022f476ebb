#pragma once

#include "lesson/DirTreeLogic.h"

#include <QDialog>

#include <functional>

class QLineEdit;

namespace vorel {

// The dialog for a new top-level catalog entry: name, description and the
// local repeat-information and audio files of the lesson.
class DirForm : public QDialog {
    Q_OBJECT
public:
    // Shows a file chooser with the given filters; the chosen file's full
    // path, or empty when none was chosen.
    using FileChooser = std::function<QString(QWidget* owner, const QString& filters)>;

    explicit DirForm(QWidget* owner = nullptr);

    void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    void ChooseInfoFile();
    void ChooseAudioFile();
    // The edits' texts and the chosen paths as local text.
    DirEntryInput Input() const;

    QLineEdit* NameEdit() const { return nameEdit_; }
    QLineEdit* DescriptionEdit() const { return descriptionEdit_; }
    QLineEdit* InfoFileEdit() const { return infoFileEdit_; }
    QLineEdit* AudioFileEdit() const { return audioFileEdit_; }
    const QString& InfoPath() const { return infoPath_; }
    const QString& AudioPath() const { return audioPath_; }

    static QString InfoFilters();
    static QString AudioFilters();

private:
    void Choose(const QString& filters, QLineEdit* edit, QString& path);

    FileChooser chooser_;
    QLineEdit* nameEdit_ = nullptr;
    QLineEdit* descriptionEdit_ = nullptr;
    QLineEdit* infoFileEdit_ = nullptr;
    QLineEdit* audioFileEdit_ = nullptr;
    QString infoPath_;
    QString audioPath_;
};

} // namespace vorel
