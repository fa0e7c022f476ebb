#pragma once

namespace vorel {

// The shell command message: always posted to the main window, handled on the
// next turn of the message loop.
constexpr int WM_LEARNCOMMAND = 0x740;

enum class LearnCommand : int {
    lcStartup = 0,
    lcEnablePlay = 3,
    lcDisablePlay = 4,
    lcPlay = 5,
    lcPause = 6,
    lcStop = 7,
    lcShowSave = 8,
    lcHideSave = 9,
};

} // namespace vorel
