#pragma once

#include <functional>

namespace vorel {

// The steps the main window runs once, on lcStartup, each finished before
// the next: the quiet version check, the login, and the announcements only
// when somebody is logged in. A step that raises ends the sequence.
struct StartUpSequence {
    std::function<bool()> checkVersion; // true: an update runs, the loop ends
    std::function<void()> login;
    std::function<bool()> isLoggedIn;
    std::function<void()> showBulletins;
    std::function<void()> endLoop;

    void Run() const;
};

} // namespace vorel
