/*
 * Test double for LessonViewPort that records each command as a string in calls and keeps every
 * property in a plain field. Any recorded call can be made to throw by naming it in failOn.
 * ConfirmReplaceLesson answers with replaceAnswer and counts how often it was asked.
 */
#pragma once

#include "foundation/Exception.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonViewPort.h"

#include <string>
#include <vector>

namespace vorel::test {

// A lesson view that records what the catalog asks of it. Downloads and
// file loads can be made to fail.
class RecordingLessonView : public LessonViewPort {
public:
    std::vector<std::string> calls;
    // Compared with the whole recorded string, id included, so only that exact call throws.
    std::string failOn; // a call that raises, e.g. "DownloadLesson 7"
    bool replaceAnswer = true;
    int replaceQuestions = 0;

    // "-1" stands for no lesson, and ForgetLesson resets to it.
    std::string lessonId = "-1";
    std::string title;
    bool mayEdit = false;
    bool audioModified = false;
    bool infoModified = false;
    uint32_t columnFlags = 3;
    InfoListClass1 paragraphs;

    void ClearLesson(bool withAudio) override {
        Record(withAudio ? "ClearLesson audio" : "ClearLesson");
    }
    // Starting a lesson clears both modified flags but leaves mayEdit as it was, unlike
    // ForgetLesson.
    void StartLesson(const std::string& id) override {
        Record("StartLesson " + id);
        lessonId = id;
        infoModified = false;
        audioModified = false;
    }
    void ForgetLesson() override {
        Record("ForgetLesson");
        lessonId = "-1";
        infoModified = false;
        audioModified = false;
        mayEdit = false;
    }
    void DownloadLesson(const std::string& id) override {
        Record("DownloadLesson " + id);
        // Records its own entry, then StartLesson's. If failOn matches the download, the throw
        // happens before StartLesson runs, so lessonId stays unchanged.
        StartLesson(id);
    }
    void UploadAudio() override { Record("UploadAudio"); }
    void UploadInfo() override { Record("UploadInfo"); }
    void LoadAudioFile(const std::string& path) override { Record("LoadAudioFile " + path); }
    void LoadInfoFile(const std::string& path) override { Record("LoadInfoFile " + path); }
    bool ConfirmReplaceLesson() override {
        ++replaceQuestions;
        return replaceAnswer;
    }
    const std::string& LessonId() const override { return lessonId; }
    void SetLessonId(const std::string& id) override { lessonId = id; }
    const std::string& LessonTitle() const override { return title; }
    void SetLessonTitle(const std::string& t) override { title = t; }
    bool MayEdit() const override { return mayEdit; }
    void SetMayEdit(bool m) override { mayEdit = m; }
    bool AudioModified() const override { return audioModified; }
    void SetAudioModified(bool m) override { audioModified = m; }
    bool InfoModified() const override { return infoModified; }
    void SetInfoModified(bool m) override { infoModified = m; }
    uint32_t ColumnFlags() const override { return columnFlags; }
    void SetColumnFlags(uint32_t flags) override { columnFlags = flags; }
    InfoListClass1& Paragraphs() override { return paragraphs; }

private:
    // The call is pushed before the check, so a failing call still appears in calls.
    void Record(const std::string& call) {
        calls.push_back(call);
        if (call == failOn)
            throw Exception("Failed: " + call);
    }
};

} // namespace vorel::test
