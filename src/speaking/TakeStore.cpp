/*
 * Keeps takes in one folder per lesson under takes, and device latencies in a text file there. A
 * take's file name carries the sentence's start and end times and a serial. Takes lists a
 * sentence's files by numeric serial; Save writes the next serial through TakeFile and then
 * removes the oldest beyond kKept; Last decodes the newest. LessonKey keeps a short id of letters,
 * digits, dash and underscore as the folder name and hashes anything else. Latencies parses the
 * file leniently, and SaveLatency rewrites it whole with one entry changed.
 */
#include "speaking/TakeStore.h"

#include "foundation/Exception.h"
#include "foundation/FileReplacement.h"
#include "foundation/FileStorage.h"
#include "foundation/TextCodec.h"
#include "foundation/TextParsing.h"
#include "speaking/TakeFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace vorel {

namespace {

// The result is always 16 lowercase hex digits (17 bytes with the terminator), whatever the
// input's length.
std::string Hex64(std::string_view text) {
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
}

// The trailing dash keeps sentences apart: the prefix 12-34- does not match the file
// 12-345-000001.flac.
std::string Prefix(const TakeStore::Sentence& s) {
    return std::to_string(s.Start) + "-" + std::to_string(s.End) + "-";
}

// The serial of a take file of the sentence, or -1 for another file.
int64_t SerialOf(const std::string& name, const std::string& prefix) {
    constexpr std::string_view kExt = ".flac";
    // At least one character must sit between prefix and extension, so 1200-3400-.flac is refused.
    // 1200-3400-000007.flac gives the digits 000007, and text that ParseNumber rejects yields -1.
    if (name.size() <= prefix.size() + kExt.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - kExt.size(), kExt.size(), kExt) != 0)
        return -1;
    const std::string_view digits(name.data() + prefix.size(),
                                  name.size() - prefix.size() - kExt.size());
    return ParseNumber(digits).value_or(-1);
}

} // namespace

TakeStore::TakeStore(std::string dataDirectory, FileStorage& storage)
    : root_((fs::path(dataDirectory) / "takes").string()), storage_(storage) {}

std::string TakeStore::LessonKey(std::string_view catalogId, std::string_view localPath) {
    if (!localPath.empty())
        return "local-" + Hex64(localPath);
    const bool safe = !catalogId.empty() && catalogId.size() <= 64 &&
                      std::all_of(catalogId.begin(), catalogId.end(), [](char c) {
                          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                                 (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
                      });
    if (safe)
        return std::string(catalogId);
    return "id-" + Hex64(catalogId);
}

std::string TakeStore::Folder(std::string_view lessonKey) const {
    return (fs::path(root_) / std::string(lessonKey)).string();
}

std::vector<std::string> TakeStore::Takes(const Sentence& sentence) const {
    std::vector<std::pair<int64_t, std::string>> found;
    const std::string prefix = Prefix(sentence);
    std::error_code ec;
    // With the error_code overload, a folder not yet created yields no entries, so a sentence
    // without takes gives an empty list.
    for (const auto& entry : fs::directory_iterator(Folder(sentence.LessonKey), ec)) {
        const std::string name = entry.path().filename().string();
        if (const int64_t serial = SerialOf(name, prefix); serial >= 0)
            found.emplace_back(serial, entry.path().string());
    }
    // Pairs sort by numeric serial, so the order stays right even after serials outgrow the six
    // padded digits.
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& [serial, path] : found)
        paths.push_back(std::move(path));
    return paths;
}

std::string TakeStore::Save(const Sentence& sentence, const PcmClip& take) {
    const std::string folder = Folder(sentence.LessonKey);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        throw Exception(ec == std::errc::no_space_on_device
                            ? Local("磁盘已满，录音没有保存")
                            : Local("无法保存录音：无法建立文件夹 ") + folder);
    std::vector<std::string> existing = Takes(sentence);
    int64_t serial = 1;
    if (!existing.empty())
        serial = SerialOf(fs::path(existing.back()).filename().string(), Prefix(sentence)) + 1;
    char number[24];
    std::snprintf(number, sizeof number, "%06lld", static_cast<long long>(serial));
    const std::string path = (fs::path(folder) / (Prefix(sentence) + number + ".flac")).string();
    // The take is written before any old one is removed, so a failed write raises and leaves the
    // stored takes untouched.
    TakeFile::Write(storage_, path, take);
    existing.push_back(path);
    // existing runs oldest to newest and includes the new path; with six entries the surplus is 1,
    // and only existing[0] is removed.
    const auto surplus = static_cast<long>(existing.size()) - kKept;
    for (long i = 0; i < surplus; ++i)
        storage_.Remove(existing[static_cast<size_t>(i)]);
    if (surplus > 0)
        storage_.SyncFolderOf(path);
    return path;
}

std::optional<PcmClip> TakeStore::Last(const Sentence& sentence) const {
    const std::vector<std::string> takes = Takes(sentence);
    if (takes.empty())
        return std::nullopt;
    return TakeFile::Read(takes.back());
}

int TakeStore::CountLesson(std::string_view lessonKey) const {
    int count = 0;
    std::error_code ec;
    // Counts every .flac file in the lesson folder, across all sentences; a missing folder counts
    // 0.
    for (const auto& entry : fs::directory_iterator(Folder(lessonKey), ec))
        if (entry.path().extension() == ".flac")
            ++count;
    return count;
}

namespace {

constexpr const char* kLatencyFile = "latency.txt";
constexpr size_t kLatencyFileLimit = 64 * 1024;

} // namespace

std::map<std::string, double> TakeStore::Latencies() const {
    std::map<std::string, double> latencies;
    std::ifstream in(fs::path(root_) / kLatencyFile);
    std::string line;
    // read sums the lengths of the lines read so far; the line that brings it to 64 KiB ends the
    // loop unparsed, which bounds the work on an oversized file. A missing file reads nothing.
    size_t read = 0;
    // One "seconds<TAB>device" per line; anything else is skipped.
    while (std::getline(in, line) && (read += line.size()) < kLatencyFileLimit) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab + 1 >= line.size())
            continue;
        char* end = nullptr;
        const double seconds = std::strtod(line.c_str(), &end);
        // strtod must stop exactly at the tab and give a value in [0, 2), which NaN fails. A line
        // of 0.120, a tab and Mic stores 0.12 for Mic, and a later line for the same name
        // overrides an earlier one.
        if (end != line.c_str() + tab || !(seconds >= 0.0 && seconds < 2.0))
            continue;
        latencies[line.substr(tab + 1)] = seconds;
    }
    return latencies;
}

void TakeStore::SaveLatency(const std::string& device, double seconds) {
    // The file is rebuilt from the parsed entries, so lines that Latencies skipped are dropped.
    std::map<std::string, double> latencies = Latencies();
    latencies[device] = seconds;
    std::string text;
    for (const auto& [name, value] : latencies) {
        char number[32];
        std::snprintf(number, sizeof number, "%.6f", value);
        // A name is one line of the file.
        if (name.find_first_of("\r\n") == std::string::npos)
            text.append(number).append("\t").append(name).append("\n");
    }
    std::error_code ec;
    fs::create_directories(root_, ec);
    const std::string path = (fs::path(root_) / kLatencyFile).string();
    if (ec || !FileReplacement::Replace(storage_, path, path + ".part", text))
        throw Exception(Local("无法保存录音延迟"));
}

int TakeStore::DeleteLesson(std::string_view lessonKey) {
    // The takes are counted first, since the folder is gone afterwards. remove_all on a missing
    // folder is not an error, and 0 is then returned.
    const int count = CountLesson(lessonKey);
    std::error_code ec;
    fs::remove_all(Folder(lessonKey), ec);
    if (ec)
        throw Exception(Local("无法删除录音：") + ec.message());
    return count;
}

} // namespace vorel
