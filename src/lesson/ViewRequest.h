#pragma once

namespace vorel {

// What the lesson and catalog views ask of the main window. The views know
// nothing of the window; it maps each request to one of its own commands.
enum class ViewRequest {
    EnablePlay, // the lesson view gained a focused paragraph
    DisablePlay,
    Play,
    Pause,
    Stop,
    ShowSave, // the loaded lesson may be saved
    HideSave,
};

} // namespace vorel
