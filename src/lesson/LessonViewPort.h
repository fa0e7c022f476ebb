#pragma once

#include <cstdint>
#include <string>

namespace vorel {

class InfoListClass1;

// What the catalog view and the main window may ask of the loaded lesson.
// LessonDocument implements it; the catalog logic is tested against a
// recording one.
class LessonViewPort {
public:
    virtual ~LessonViewPort() = default;

    // With audio: stops the output and waits, then empties the audio too.
    virtual void ClearLesson(bool withAudio) = 0;
    // Empties the lesson with its audio and starts lessonId with no unsaved
    // change; whether it may be edited stays until it is known.
    virtual void StartLesson(const std::string& lessonId) = 0;
    // "No lesson": emptied, id -1, nothing to save, not editable.
    virtual void ForgetLesson() = 0;
    // Downloads the lesson's audio and paragraphs into new ones and replaces
    // the current lesson (as StartLesson) only when both arrived and decode.
    // A failure raises and leaves the current lesson, its flags and the
    // view's focus as they were.
    virtual void DownloadLesson(const std::string& lessonId) = 0;
    virtual void UploadAudio() = 0;
    virtual void UploadInfo() = 0;
    virtual void LoadAudioFile(const std::string& path) = 0;
    virtual void LoadInfoFile(const std::string& path) = 0;

    // Before the lesson is replaced while it has unsaved changes: asks the
    // user (save / discard / keep). False means keep the current lesson.
    virtual bool ConfirmReplaceLesson() = 0;

    virtual const std::string& LessonId() const = 0;
    virtual void SetLessonId(const std::string& id) = 0;
    virtual const std::string& LessonTitle() const = 0;
    virtual void SetLessonTitle(const std::string& title) = 0;
    virtual bool MayEdit() const = 0;
    virtual void SetMayEdit(bool mayEdit) = 0;
    virtual bool AudioModified() const = 0;
    virtual void SetAudioModified(bool modified) = 0;
    virtual bool InfoModified() const = 0;
    virtual void SetInfoModified(bool modified) = 0;

    // Bit 0: the foreign-text column shows its text; bit 1: the translation.
    virtual uint32_t ColumnFlags() const = 0;
    virtual void SetColumnFlags(uint32_t flags) = 0;

    virtual InfoListClass1& Paragraphs() = 0;
};

} // namespace vorel
