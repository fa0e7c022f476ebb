#pragma once

namespace vorel {

// What the catalog view asks of the main window: the save button belongs to
// the window, not to the view. Playback is the views' own business through
// PlaybackController.
enum class ViewRequest {
    ShowSave, // the loaded lesson may be saved
    HideSave,
};

} // namespace vorel
