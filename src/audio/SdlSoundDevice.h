#pragma once

#include "audio/BlockSoundDevice.h"

#include <cstdint>
#include <memory>

namespace vorel {

// The default sound output through SDL2. SDL's playback thread pulls from
// the blocks through Render; SDL converts our format to the hardware's.
class SdlSoundDevice : public BlockSoundDevice {
public:
    // Opens the default output; raises Exception "Failed to create
    // DirectSound device" when there is none.
    static std::unique_ptr<SdlSoundDevice> OpenDefault();

    SdlSoundDevice() = default;
    ~SdlSoundDevice() override;

    int SetFormat(const WaveFormatRecord& format) override;
    void LockPlayback() override;
    void UnlockPlayback() override;

    uint32_t DeviceId() const { return device_; }

private:
    bool Open(int sampleRate, int channels, int bitsPerSample);
    void Close();
    static void Callback(void* user, uint8_t* stream, int length);

    uint32_t device_ = 0;
    bool initialised_ = false;
};

} // namespace vorel
