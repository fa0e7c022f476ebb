#pragma once

#include "speaking/PcmClip.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorel {

class FileStorage;

// A take on disk: mono 16-bit PCM in FLAC. Lossless, so the stored take has
// exactly the frames that were recorded, with no codec delay to undo.
class TakeFile {
public:
    static std::vector<uint8_t> Encode(const PcmClip& take);
    // Raises Exception "录音文件已损坏" for bytes that are not a whole take.
    static PcmClip Decode(std::span<const uint8_t> bytes);

    // Writes the whole file or nothing (temporary file, flush, rename).
    // Raises Exception with the reason (full disk, no permission).
    static void Write(FileStorage& storage, const std::string& path, const PcmClip& take);
    static PcmClip Read(const std::string& path);
};

} // namespace vorel
