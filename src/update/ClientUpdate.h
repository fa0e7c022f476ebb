#pragma once

#include "update/UpdatePackage.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vorel {

class NetClass;

// The version check and the hand-over to the Starter. Boxes go through the
// message helpers; failures raise with the system's messages.
class ClientUpdate {
public:
    static constexpr std::string_view kVersionText = "0.1.31-309";
    // The number this program reports to the version check.
    static constexpr std::string_view kVersionNumber = "31";

    // Asks the main window's close questions (unsaved lesson or catalog);
    // false when the user keeps the window open.
    using MayClose = std::function<bool()>;

    ClientUpdate(NetClass& net, std::filesystem::path programDirectory,
                 std::string publicKeyHex = std::string(UpdatePackage::BuiltInKey()));

    // reporting: the menu command (tells when the program is current); the
    // start-up check says nothing then. True when the Starter runs and the
    // message loop must end now, without asking the close questions again.
    bool CheckForUpdate(bool reporting, const MayClose& mayClose);
    // The version question without acting on the answer: a program the
    // package manager updates learns at its start whether the server
    // answers, before the login. Raises as the check does.
    static void ReachServer(NetClass& net);

    // The question asked before an update (local text).
    static std::string Question(std::string_view serverLabel);
    // The program of a verified package; raises unless its signed version
    // is the one announced and newer than this program's, so that an old
    // release cannot be offered as a new one.
    static std::span<const uint8_t> Accept(const UpdatePackage::Contents& package,
                                           std::string_view announced);

private:
    void InstallNewProgram(std::span<const uint8_t> program) const;
    // False when the program carries no Starter.
    bool WriteStarter() const;
    void StartStarter() const;

    NetClass& net_;
    std::filesystem::path directory_;
    std::string publicKeyHex_;
};

} // namespace vorel
