#include "lesson/LessonFiles.h"

#include "foundation/Exception.h"
#include "foundation/FileReplacement.h"
#include "foundation/FileStreamClass.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/TextCodec.h"
#include "foundation/LinkTreeClass.h"
#include "lesson/InfoListClass1.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace vorel {

namespace {

namespace fs = std::filesystem;

bool HasExtension(const fs::path& path, const char* lowerExtension) {
    std::string extension = path.extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension == lowerExtension;
}

// The file beside path with the same base name and one of the extension's
// spellings, when there is one.
std::string Companion(const fs::path& path, const char* lower, const char* upper) {
    for (const char* extension : {lower, upper}) {
        fs::path candidate = path;
        candidate.replace_extension(extension);
        std::error_code error;
        if (fs::is_regular_file(candidate, error))
            return candidate.string();
    }
    return {};
}

bool SameBytes(MemoryStreamClass& a, MemoryStreamClass& b) {
    return a.GetSize() == b.GetSize() &&
           (a.GetSize() == 0 ||
            std::memcmp(a.Memory(), b.Memory(), static_cast<size_t>(a.GetSize())) == 0);
}

} // namespace

LocalLessonPaths LessonFiles::Resolve(const std::string& chosen) {
    const fs::path path(chosen);
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        throw Exception(Local("访问文件出错:") + chosen);
    LocalLessonPaths paths;
    if (HasExtension(path, ".info")) {
        paths.Info = chosen;
        paths.Audio = Companion(path, ".mp3", ".MP3");
    } else {
        paths.Audio = chosen;
        paths.Info = Companion(path, ".info", ".INFO");
        if (paths.Info.empty()) {
            fs::path info = path;
            info.replace_extension(".info");
            paths.Info = info.string();
        }
    }
    paths.InfoExists = fs::is_regular_file(paths.Info, error);
    return paths;
}

void LessonFiles::LoadInfo(StreamClass& source, InfoListClass1& paragraphs) {
    MemoryStreamClass bytes;
    bytes.LoadFromStream(source);

    // The tree format has no header or checksum: a file is whole when the
    // tree read from it writes back to the very same bytes.
    InfoListClass1 probe;
    bytes.SeekTo(0);
    probe.LoadFromStream(bytes, probe.Root());
    // The views and the lesson's own walks take a lesson as deep as the
    // server accepts on upload; a file opened from disk may be anything.
    if (LinkTreeClass::SubtreeDepth(probe.Root()) > LinkTreeClass::kMaxDepth)
        throw Exception(Local("复读信息层次太深，最多" + std::to_string(LinkTreeClass::kMaxDepth) + "层"));
    MemoryStreamClass written;
    probe.SaveToStream(written, probe.Root());
    if (!SameBytes(bytes, written))
        throw Exception(Local("复读信息文件已损坏"));

    paragraphs.DeleteChildren(paragraphs.Root(), true);
    bytes.SeekTo(0);
    paragraphs.LoadFromStream(bytes, paragraphs.Root());
}

void LessonFiles::LoadInfoFile(const std::string& path, InfoListClass1& paragraphs) {
    std::error_code error;
    // Opening creates a missing file; a lesson file is never created by reading.
    if (!fs::is_regular_file(path, error))
        throw Exception(Local("访问文件出错:") + path);
    FileStreamClass file(path, FileStreamClass::kGenericRead, FileStreamClass::kShareRead);
    LoadInfo(file, paragraphs);
}

void LessonFiles::SaveInfoFile(InfoListClass1& paragraphs, const std::string& path,
                               FileStorage& storage) {
    MemoryStreamClass bytes;
    paragraphs.SaveToStream(bytes, paragraphs.Root());
    const std::string_view contents(static_cast<const char*>(bytes.Memory()),
                                    static_cast<size_t>(bytes.GetSize()));
    if (!FileReplacement::Replace(storage, path, path + ".saving", contents))
        throw Exception(Local("访问文件出错:") + path);
}

} // namespace vorel
