#pragma once

#include "speaking/PcmClip.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

class FileStorage;

// The learner's takes beside the database: takes/<lesson key>/ holds for
// each sentence its last kKept takes, named <start>-<end>-<serial>.flac
// after the sentence's times. They stay on this machine.
class TakeStore {
public:
    static constexpr int kKept = 5;

    struct Sentence {
        std::string LessonKey;
        int64_t Start = 0;
        int64_t End = 0;
    };

    // dataDirectory is the folder of the database file.
    TakeStore(std::string dataDirectory, FileStorage& storage);

    // The catalog id when it makes a safe folder name, else a hash of the
    // id or of the local lesson's path.
    static std::string LessonKey(std::string_view catalogId, std::string_view localPath);

    std::string Root() const { return root_; }
    std::string Folder(std::string_view lessonKey) const;
    // Stores the take as the sentence's newest and drops the oldest beyond
    // kKept; returns its path. Raises Exception with the reason.
    std::string Save(const Sentence& sentence, const PcmClip& take);
    // Paths of the sentence's takes, oldest first.
    std::vector<std::string> Takes(const Sentence& sentence) const;
    // The newest take; none when there is none; raises for a damaged file.
    std::optional<PcmClip> Last(const Sentence& sentence) const;
    // Removes the lesson's takes; returns how many there were.
    int DeleteLesson(std::string_view lessonKey);
    int CountLesson(std::string_view lessonKey) const;

    // Measured output-to-microphone latencies in seconds by device name,
    // kept in takes/latency.txt so that a device is measured once. A file
    // that cannot be read counts as none.
    std::map<std::string, double> Latencies() const;
    // Raises Exception when the file cannot be written.
    void SaveLatency(const std::string& device, double seconds);

private:
    std::string root_;
    FileStorage& storage_;
};

} // namespace vorel
