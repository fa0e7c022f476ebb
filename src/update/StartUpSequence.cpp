/*
 * Runs the startup steps through the supplied function members: a version check, then either
 * ending the loop for an update, or logging in and, if that succeeded, showing the bulletins.
 */
#include "update/StartUpSequence.h"

#include "net/EHttpClientException.h"
#include "net/ETransferCancelled.h"

namespace vorel {

void StartUpSequence::Run() const {
    bool updating = false;
    if (!ServerAnswersVersionCheck(updating))
        return;
    if (updating) {
        endLoop();
        return;
    }
    login();
    if (isLoggedIn())
        showBulletins();
}

bool StartUpSequence::ServerAnswersVersionCheck(bool& updating) const {
    try {
        updating = checkVersion();
        return true;
    } catch (const ETransferCancelled&) {
        throw; // the learner's own choice, not an unreachable server
    } catch (const EHttpClientException& failure) {
        // Reached only for an HTTP failure that is not a cancellation, because handlers are tried
        // in order; the caller then skips the login.
        serverUnreachable(failure);
        return false;
    }
}

} // namespace vorel
