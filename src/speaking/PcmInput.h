#pragma once

#include "audio/AudioInputClass.h"
#include "speaking/PcmClip.h"

#include <cstdint>
#include <vector>

namespace vorel {

// An output input that plays clips of one format back to back, the whole
// sequence Passes times, with nothing between them: the original and a take
// for comparing, the original alone while recording, the measuring click.
class PcmInput : public AudioInputClass {
public:
    // Every clip must have rate and channels of the first.
    void SetClips(std::vector<PcmClip> clips, int passes);
    const std::vector<PcmClip>& Clips() const { return clips_; }

    void ResetInput() override { SetBusy(false); }
    int GetBitsPerSample() override { return 16; }
    int GetChannels() override { return channels_; }
    int GetSampleRate() override { return rate_; }
    void ReadRaw(const uint8_t*& data, uint32_t& bytes) override;
    void OpenForRun() override;

private:
    std::vector<PcmClip> clips_;
    int passes_ = 1;
    int rate_ = 0;
    int channels_ = 1;
    int pass_ = 0;
    size_t clip_ = 0;
    size_t byteOffset_ = 0;
};

} // namespace vorel
