/*
 * Registers two screenshots of the practice controls, each set up by passing a filled
 * PracticeSettings to SetSettings before saving. One shows a tempo ladder with a pause
 * proportional to the sentence. The other shows a fixed tempo with a fixed pause. Fields left
 * unset keep their defaults.
 */
#include "Screenshot.h"

#include "audio/qt/PracticeControls.h"

namespace {

using vorel::PracticeControls;
using vorel::PracticeSettings;
using vorel::screenshots::Register;
using vorel::screenshots::Save;

// A learner's shadowing set-up: a ladder from 0.75x to 1.0x and a pause as
// long as the sentence just heard.
const Register ladder{QStringLiteral("practice-controls-ladder"), [](const QString& directory) {
                          PracticeControls controls;
                          PracticeSettings s;
                          s.LadderOn = true;
                          // Steps are speed percentages: 75, 90 and 100 stand for 0.75x, 0.9x and
                          // 1.0x.
                          s.LadderSteps = {75, 90, 100};
                          s.Pause = PracticeSettings::PauseMode::Proportional;
                          // At 100 percent, the pause lasts as long as the sentence just heard.
                          s.PausePercent = 100;
                          controls.SetSettings(s);
                          Save(controls, directory, QStringLiteral("practice-controls-ladder"));
                      }};

const Register fixed{QStringLiteral("practice-controls-fixed"), [](const QString& directory) {
                         PracticeControls controls;
                         PracticeSettings s;
                         s.TempoPercent = 85;
                         s.Pause = PracticeSettings::PauseMode::Fixed;
                         // 2,500 ms is a pause of 2.5 s, shown alongside a tempo of 0.85x.
                         s.PauseMs = 2'500;
                         controls.SetSettings(s);
                         Save(controls, directory, QStringLiteral("practice-controls-fixed"));
                     }};

} // namespace
