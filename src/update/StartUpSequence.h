#pragma once

#include <functional>

namespace vorel {

class EHttpClientException;

// The steps the main window runs once, on lcStartup, each finished before
// the next: the quiet version check, the login, and the announcements only
// when somebody is logged in. A server that cannot be reached at the version
// check is told once and ends the sequence without the login; any other
// failure of a step ends the sequence by raising.
struct StartUpSequence {
    std::function<bool()> checkVersion; // true: an update runs, the loop ends
    std::function<void()> login;
    std::function<bool()> isLoggedIn;
    std::function<void()> showBulletins;
    std::function<void()> endLoop;
    std::function<void(const EHttpClientException& failure)> serverUnreachable;

    void Run() const;

private:
    bool ServerAnswersVersionCheck(bool& updating) const;
};

} // namespace vorel
