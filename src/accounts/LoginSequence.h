#pragma once

#include "accounts/LoginModel.h"

#include <functional>
#include <optional>
#include <string>

namespace vorel {

class NetClass;

// The main window's login command as steps; the window supplies each one.
// Any step may raise, which ends the command at that step.
struct LoginSteps {
    // Whether the catalog holds an entry not yet uploaded, and its upload.
    std::function<bool()> CatalogModified;
    std::function<void()> SaveCatalog;
    // The login dialog; none when it did not end with OK.
    std::function<std::optional<LoginMode>()> ShowLoginDialog;
    // The password questions dialog in its setting form.
    std::function<void()> ShowQuestionsDialog;
    // Status panel 2 and the account menu items.
    std::function<void(const std::string& userName)> ShowUser;
    // Empties the catalog view and downloads the catalog again.
    std::function<void()> ReplaceCatalog;
};

class LoginSequence {
public:
    // True when the dialog ended with OK. A catalog with an entry not yet
    // uploaded is offered for saving first; refusing both questions keeps
    // the current login. The new user's name and menus are shown before the
    // catalog download, so a failing download leaves no stale name behind.
    static bool Run(NetClass& net, const LoginSteps& steps);
    // The menu's "注销": after the same catalog questions, the session is
    // forgotten; false when the learner kept it.
    static bool LogOut(NetClass& net, const LoginSteps& steps);

private:
    static bool KeepCatalog(const LoginSteps& steps);
};

} // namespace vorel
