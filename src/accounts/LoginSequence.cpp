#include "accounts/LoginSequence.h"

#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "net/NetClass.h"

namespace vorel {

bool LoginSequence::KeepCatalog(const LoginSteps& steps) {
    if (!steps.CatalogModified || !steps.CatalogModified())
        return true;
    if (Confirm(Local("目录信息已修改，是否保存？"))) {
        steps.SaveCatalog();
        return true;
    }
    return Confirm(Local("目录信息未保存，是否仍重新登录？"));
}

bool LoginSequence::Run(NetClass& net, const LoginSteps& steps) {
    // The upload has to run under the login that registered the new entries.
    if (!KeepCatalog(steps))
        return false;
    const std::optional<LoginMode> mode = steps.ShowLoginDialog();
    if (!mode)
        return false;
    if (*mode == LoginMode::Register && steps.ShowQuestionsDialog)
        steps.ShowQuestionsDialog();
    steps.ShowUser(net.UserName());
    steps.ReplaceCatalog();
    return true;
}

bool LoginSequence::LogOut(NetClass& net, const LoginSteps& steps) {
    // Entries not yet uploaded can only be uploaded under this login.
    if (!KeepCatalog(steps))
        return false;
    net.ForgetLogin();
    return true;
}

} // namespace vorel
