#include "update/StartUpSequence.h"

namespace vorel {

void StartUpSequence::Run() const {
    if (checkVersion()) {
        endLoop();
        return;
    }
    login();
    if (isLoggedIn())
        showBulletins();
}

} // namespace vorel
