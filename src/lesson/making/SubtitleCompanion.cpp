/*
 * Finds the subtitle file beside a lesson's recording and loads its cues as the lesson's
 * paragraphs. Beside scans the recording's folder for files with the same stem and one of
 * kExtensions, and ranks them by that array's order. ForLocalLesson offers subtitles only when the
 * chosen lesson has a recording and no info file. Import reads and parses the whole file before it
 * touches the lesson, so a damaged or oversized file leaves the lesson as it was.
 */
#include "lesson/making/SubtitleCompanion.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "lesson/LessonDocument.h"
#include "lesson/LessonFiles.h"
#include "lesson/making/ImportedText.h"
#include "lesson/making/SubtitleReader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vorel {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Loads the whole file as raw bytes. A path that is not a regular file, that cannot be sized, or
// that is larger than ImportedText::kMaxBytes raises an Exception naming the path before any byte
// is read.
std::string ReadBytes(const std::string& path) {
    std::error_code error;
    // Checked before reading: anything this large is no subtitle file.
    if (!std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) > ImportedText::kMaxBytes)
        throw Exception(Local("访问文件出错:") + path);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file is the normal outcome; only a failure without eof raises the
    // error.
    if (!in && !in.eof())
        throw Exception(Local("访问文件出错:") + path);
    return bytes;
}

} // namespace

std::optional<SubtitleChoice> SubtitleCompanion::Beside(const std::string& audioPath) {
    const std::filesystem::path audio(audioPath);
    std::error_code error;
    // There is one bucket per entry of kExtensions, so a bucket's index is its rank: bucket 0
    // holds the .srt files.
    std::vector<std::filesystem::path> found[std::size(kExtensions)];
    for (std::filesystem::directory_iterator
             it(audio.parent_path().empty() ? "." : audio.parent_path(), error),
         end;
         !error && it != end; it.increment(error)) {
        const std::filesystem::path& candidate = it->path();
        // The stem must match exactly, letter case included; only the extension is compared
        // without regard to case.
        if (candidate.stem() != audio.stem() || !it->is_regular_file(error))
            continue;
        const std::string extension = Lower(candidate.extension().string());
        for (size_t i = 0; i < std::size(kExtensions); ++i)
            if (extension == kExtensions[i])
                found[i].push_back(candidate);
    }
    // Example: talk.vtt and talk.lrc beside talk.mp3 give Path talk.vtt and Ignored {talk.lrc}.
    // When nothing is found, the optional stays empty.
    std::optional<SubtitleChoice> choice;
    for (auto& paths : found) {
        // The same name in two letter cases: the same order every time.
        std::sort(paths.begin(), paths.end());
        for (const std::filesystem::path& path : paths) {
            if (!choice)
                choice = SubtitleChoice{path.string(), {}};
            else
                choice->Ignored.push_back(path.string());
        }
    }
    return choice;
}

std::optional<SubtitleChoice> SubtitleCompanion::ForLocalLesson(const std::string& chosenPath) {
    const LocalLessonPaths paths = LessonFiles::Resolve(chosenPath);
    if (paths.InfoExists || paths.Audio.empty())
        return std::nullopt;
    return Beside(paths.Audio);
}

CueLessonReport SubtitleCompanion::Import(LessonDocument& lesson, const std::string& subtitlePath) {
    // Read and checked before the tree is touched.
    std::vector<SubtitleCue> cues = SubtitleReader::ReadFile(ReadBytes(subtitlePath));
    CueLessonReport report;
    const std::string title = lesson.LessonTitle();
    const int64_t duration = lesson.AudioDuration();
    // The first Build runs on a scratch list only to produce the report, and any throw there
    // happens before ReplaceParagraphs. The second Build, inside the callback, fills the lesson's
    // own list and can take the cues by move because they are not used afterwards.
    InfoListClass1 probe;
    report = CueLesson::Build(cues, duration, title, probe);
    lesson.ReplaceParagraphs(
        [&] { CueLesson::Build(std::move(cues), duration, title, lesson.Paragraphs()); });
    return report;
}

} // namespace vorel
