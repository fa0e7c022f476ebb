#pragma once

namespace vorel {

class PracticeControls;
struct MainWindowParts;

// What a screen reader and the Tab key need of the main window: names for
// the controls that show no caption of their own, and a Tab order that
// follows the window from the tool panel, left to right, to the catalog and
// the lesson.
class MainWindowAccess {
public:
    static void Apply(const MainWindowParts& window, PracticeControls& controls);
};

} // namespace vorel
