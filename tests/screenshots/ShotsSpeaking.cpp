#include "Screenshot.h"

#include "speaking/qt/TakeView.h"

#include <cmath>
#include <numbers>

namespace {

using vorel::PcmClip;
using vorel::TakeView;
using vorel::screenshots::Register;
using vorel::screenshots::Save;

// Speech-like sound: syllables of a few harmonics under a smooth envelope,
// with the pauses between words a sentence has.
PcmClip Syllables(int rate, double seconds, double offset, double gain, double stretch) {
    const double starts[] = {0.10, 0.32, 0.52, 0.95, 1.12, 1.30, 1.58, 1.80};
    const double lengths[] = {0.18, 0.16, 0.30, 0.13, 0.14, 0.22, 0.17, 0.28};
    const double pitches[] = {190, 210, 170, 220, 200, 180, 205, 160};
    PcmClip clip{rate, 1, {}};
    clip.Samples.assign(static_cast<size_t>(seconds * rate), 0);
    for (size_t k = 0; k < std::size(starts); ++k) {
        const double start = offset + starts[k] * stretch;
        const double length = lengths[k] * stretch;
        for (int64_t i = 0; i < static_cast<int64_t>(length * rate); ++i) {
            const auto at = static_cast<size_t>(start * rate) + static_cast<size_t>(i);
            if (at >= clip.Samples.size())
                break;
            const double t = static_cast<double>(i) / rate;
            const double envelope = std::pow(std::sin(std::numbers::pi * t / length), 1.5);
            double v = 0;
            for (int h = 1; h <= 4; ++h)
                v += std::sin(2 * std::numbers::pi * pitches[k] * h * t) / h;
            clip.Samples[at] = static_cast<int16_t>(gain * 9000 * envelope * v);
        }
    }
    return clip;
}

// A take of a learner who starts a little late, speaks a little slower and
// quieter than the speaker, and stops before the margin ends.
const Register take{QStringLiteral("take-view"), [](const QString& directory) {
                        TakeView view;
                        const PcmClip original = Syllables(22050, 2.2, 0.0, 1.0, 1.0);
                        const PcmClip mine = Syllables(22050, 3.2, 0.12, 0.5, 1.12);
                        view.Show(QStringLiteral("Guten Morgen, wie geht es Ihnen heute?"),
                                  original, mine);
                        view.resize(600, 320);
                        Save(view, directory, QStringLiteral("take-view"));
                    }};

} // namespace
