/*
 * Fake microphone that hears the recording device: it rebuilds everything the device played, with
 * silent segments as zeros, as a mono timeline, and on each Pump delivers the frames since Start
 * that are now due. Each frame is the speaker's sound delay_ frames late, times SpeakerGain, plus
 * the test's Voice at VoiceAt, rounded and clamped to 16 bits. Start must come before Pump; Stop
 * makes Pump do nothing.
 */
#include "LoopbackCapture.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"

#include <algorithm>
#include <cmath>

namespace vorel::test {

void LoopbackCapture::Start(int, Sink sink) {
    ++Starts;
    if (Refuse)
        throw Exception(Local("无法打开麦克风（设备拒绝了录音）"));
    sink_ = std::move(sink);
    delivered_ = 0;
    // The speaker's frame count at start, two bytes per sample and channel; delivered frames are
    // counted from here.
    startFrame_ = speaker_.ClockBytes() / (2 * channels_);
}

void LoopbackCapture::Stop() {
    sink_ = nullptr;
}

std::vector<int16_t> LoopbackCapture::SpeakerTimeline() const {
    const std::vector<uint8_t> played = speaker_.Played();
    std::vector<uint8_t> bytes;
    size_t offset = 0;
    for (const auto& segment : speaker_.Segments()) {
        const auto n = static_cast<size_t>(segment.Bytes);
        // Silent segments take up time but have no bytes in Played, so the offset moves on only
        // for played segments.
        if (segment.Silent) {
            bytes.insert(bytes.end(), n, 0);
        } else {
            bytes.insert(bytes.end(), played.begin() + static_cast<long>(offset),
                         played.begin() + static_cast<long>(offset + n));
            offset += n;
        }
    }
    const size_t frames = bytes.size() / (2 * static_cast<size_t>(channels_));
    std::vector<int16_t> mono(frames);
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.data());
    for (size_t f = 0; f < frames; ++f) {
        int32_t sum = 0;
        for (int c = 0; c < channels_; ++c)
            sum += samples[f * static_cast<size_t>(channels_) + static_cast<size_t>(c)];
        // Channels are averaged; integer division truncates toward zero.
        mono[f] = static_cast<int16_t>(sum / channels_);
    }
    return mono;
}

void LoopbackCapture::Pump() {
    if (!sink_)
        return;
    const std::vector<int16_t> timeline = SpeakerTimeline();
    int64_t now = static_cast<int64_t>(timeline.size()) - startFrame_;
    if (BlockFrames > 0)
        now -= (now - delivered_) % BlockFrames;
    if (now <= delivered_)
        return;
    std::vector<int16_t> heard(static_cast<size_t>(now - delivered_));
    for (int64_t k = delivered_; k < now; ++k) {
        double value = 0.0;
        // The speaker frame heard now; before the timeline's start the microphone hears only
        // silence.
        const int64_t t = startFrame_ + k - delay_;
        if (t >= 0)
            value += timeline[static_cast<size_t>(t)] * SpeakerGain;
        const int64_t v = k - VoiceAt;
        if (v >= 0 && v < static_cast<int64_t>(Voice.size()))
            value += Voice[static_cast<size_t>(v)];
        heard[static_cast<size_t>(k - delivered_)] =
            static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
    }
    delivered_ = now;
    sink_(heard);
}

} // namespace vorel::test
