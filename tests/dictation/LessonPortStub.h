/*
 * Stands in for the lesson view that the dictation commands talk to. Lesson transfer and loading
 * calls do nothing, the id and title are simply stored, the column flags are stored and each
 * change is counted, and Paragraphs returns a real paragraph tree the tests can fill.
 */
#pragma once

#include "lesson/InfoListClass1.h"
#include "lesson/LessonViewPort.h"

#include <string>

namespace vorel::test {

// The lesson view as the dictation commands see it: a real paragraph tree,
// a title and the column flags; the transfers are not used by dictations.
class LessonPortStub : public LessonViewPort {
public:
    void ClearLesson(bool) override {}
    void StartLesson(const std::string&) override {}
    void ForgetLesson() override {}
    void DownloadLesson(const std::string&) override {}
    void UploadAudio() override {}
    void UploadInfo() override {}
    void LoadAudioFile(const std::string&) override {}
    void LoadInfoFile(const std::string&) override {}
    // Always answers yes, so nothing waits on a dialog.
    bool ConfirmReplaceLesson() override { return true; }
    const std::string& LessonId() const override { return id_; }
    void SetLessonId(const std::string& id) override { id_ = id; }
    const std::string& LessonTitle() const override { return title_; }
    void SetLessonTitle(const std::string& title) override { title_ = title; }
    bool MayEdit() const override { return false; }
    void SetMayEdit(bool) override {}
    bool AudioModified() const override { return false; }
    void SetAudioModified(bool) override {}
    bool InfoModified() const override { return false; }
    void SetInfoModified(bool) override {}
    uint32_t ColumnFlags() const override { return flags_; }
    // Every call counts as a change, even one that sets the same value.
    void SetColumnFlags(uint32_t flags) override {
        flags_ = flags;
        ++flagChanges;
    }
    InfoListClass1& Paragraphs() override { return paragraphs; }

    InfoListClass1 paragraphs;
    int flagChanges = 0;

private:
    // The id starts at "-1".
    std::string id_ = "-1";
    std::string title_;
    // Starts with the value the opening test expects to see cleared to 2 and then restored.
    uint32_t flags_ = 3;
};

} // namespace vorel::test
