#pragma once

#include "foundation/FileStorage.h"

#include <string>

namespace vorel {

class InfoListClass1;
class StreamClass;

// The two files of a local lesson: the recording and its repeat information
// beside it with the same base name.
struct LocalLessonPaths {
    std::string Audio; // empty when there is no recording beside the file
    std::string Info;  // where the paragraphs are read from and saved to
    bool InfoExists = false;
};

// Reading and writing repeat-information files without damaging what is
// already there.
class LessonFiles {
public:
    // chosen is an MP3 or a *.info file (paths in the file system's bytes).
    // Raises when chosen does not exist.
    static LocalLessonPaths Resolve(const std::string& chosen);

    // Loads source (from position 0) into paragraphs, which is emptied first.
    // Source must hold a complete paragraph tree, every byte of it: anything
    // else raises "复读信息文件已损坏" and leaves paragraphs unchanged, as does
    // a tree deeper than LinkTreeClass::kMaxDepth ("复读信息层次太深，最多64层").
    static void LoadInfo(StreamClass& source, InfoListClass1& paragraphs);
    // Reads the file at path read-only and loads it as LoadInfo does.
    static void LoadInfoFile(const std::string& path, InfoListClass1& paragraphs);

    // Writes the paragraphs to path through a temporary file beside it that
    // is flushed and renamed over path, and flushes the folder: a failure
    // or a power cut leaves path as it was, and a save that returned
    // survives a power cut.
    static void SaveInfoFile(InfoListClass1& paragraphs, const std::string& path,
                             FileStorage& storage = FileStorage::Files());
};

} // namespace vorel
