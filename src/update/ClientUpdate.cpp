/*
 * Runs an update from version check to hand-over: it asks the server, asks the user, downloads the
 * package into a capped memory stream, verifies it, checks its version, writes the new program and
 * the Starter beside the old program, and starts the Starter detached. Each written file is
 * flushed together with its folder, or removed on failure, so the Starter finds whole files or
 * none. A false return means the user or the program stopped the update; failures raise.
 */
#include "update/ClientUpdate.h"

#include "foundation/Exception.h"
#include "foundation/FileStreamClass.h"
#include "foundation/MessageHelpers.h"
#include "foundation/ResourceRegistry.h"
#include "foundation/TextCodec.h"
#include "net/ETransferCancelled.h"
#include "net/NetClass.h"
#include "net/Protocol.h"
#include "starter/DetachedProcess.h"
#include "starter/DurableFiles.h"
#include "starter/StarterNames.h"
#include "update/CappedMemoryStream.h"
#include "update/VersionText.h"

#include <algorithm>
#include <limits>

namespace vorel {

namespace fs = std::filesystem;

namespace {

void WriteBytes(const fs::path& path, std::span<const uint8_t> bytes) {
    FileStreamClass file(path.string(), 0, 0);
    while (!bytes.empty()) {
        // WriteBuffer takes an int32_t count, so larger spans go in pieces of at most its maximum.
        const size_t piece = std::min(bytes.size(), size_t(std::numeric_limits<int32_t>::max()));
        file.WriteBuffer(bytes.data(), static_cast<int32_t>(piece));
        bytes = bytes.subspan(piece);
    }
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    // On disk before the Starter renames it over the program.
    file.Flush();
    file.Close();
}

// A program file is whole, executable and on disk, or not there at all.
void WriteProgramFile(const fs::path& path, std::span<const uint8_t> bytes) {
    try {
        WriteBytes(path, bytes);
        if (!DurableFiles::SyncFolder(path.parent_path()))
            throw Exception(Local("访问文件出错:") + path.parent_path().string());
    } catch (...) {
        // Any failure removes the partial file before rethrowing, so no torn program is left for
        // the Starter to rename into place.
        std::error_code ignored;
        if (fs::is_regular_file(path, ignored))
            fs::remove(path, ignored);
        throw;
    }
}

} // namespace

ClientUpdate::ClientUpdate(NetClass& net, fs::path programDirectory, std::string publicKeyHex)
    : net_(net), directory_(std::move(programDirectory)), publicKeyHex_(std::move(publicKeyHex)) {}

std::string ClientUpdate::Question(std::string_view serverLabel) {
    std::string text = Local("本地版本：");
    text += kVersionText;
    text += "\r\n\r\n";
    text += Local("服务器版本：");
    text += serverLabel;
    text += "\r\n\r\n";
    text += Local("你的软件版本比服务器的低，是否更新？");
    return text;
}

void ClientUpdate::ReachServer(NetClass& net) {
    std::string version(kVersionNumber);
    std::string label;
    // The answer and label are dropped; only a raised failure reaches the caller.
    net.CheckVersion(version, label);
}

bool ClientUpdate::CheckForUpdate(bool reporting, const MayClose& mayClose) {
    std::string version(kVersionNumber);
    std::string label;
    if (!net_.CheckVersion(version, label)) {
        if (reporting)
            ShowMessage(Local("你的程序已经是最新版本，不需要升级。"));
        return false;
    }
    // Declining returns false with nothing downloaded or written.
    if (!Confirm(Question(label)))
        return false;
    // Without a key no package can be trusted: say so before the download.
    if (publicKeyHex_.empty())
        throw Exception(Local("本程序没有更新公钥，不能安装软件更新"));
    // An accepted update ends the program: unsaved work is dealt with first.
    if (mayClose && !mayClose())
        return false;

    CappedMemoryStream package(UpdatePackage::kMaxSize, Local("软件更新包过大，已丢弃"));
    try {
        net_.DownloadNewClient(Local("下载软件更新"), version, protocol::kClientPath, package);
    } catch (const ETransferCancelled&) {
        // The learner cancelled in the progress window: as if he had said no.
        return false;
    }
    // The stream's whole content viewed as bytes; the view lives only as long as package.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(package.Memory()),
                                         static_cast<size_t>(package.GetSize()));
    // The new program is written before the Starter, and the Starter is started last, so a missing
    // Starter returns false with only the new program file written.
    InstallNewProgram(Accept(UpdatePackage::Verify(bytes, publicKeyHex_), label));
    if (!WriteStarter())
        return false;
    StartStarter();
    return true;
}

std::span<const uint8_t> ClientUpdate::Accept(const UpdatePackage::Contents& package,
                                              std::string_view announced) {
    // The signed version must match the label the server announced and be newer than kVersionText;
    // otherwise the package is thrown away.
    if (package.version != announced)
        throw Exception(Local("软件更新包的版本与服务器公布的版本不符，已丢弃"));
    if (!VersionText::IsNewer(package.version, kVersionText))
        throw Exception(Local("软件更新包的版本不比本程序新，已丢弃"));
    return package.program;
}

void ClientUpdate::InstallNewProgram(std::span<const uint8_t> program) const {
    WriteProgramFile(directory_ / StarterNames::kNewProgram, program);
}

bool ClientUpdate::WriteStarter() const {
    bool found = false;
    const std::span<const uint8_t> starter =
        ResourceRegistry::Find(StarterNames::kResourceName, StarterNames::kResourceType, &found);
    if (!found || starter.empty())
        return false;
    WriteProgramFile(directory_ / StarterNames::kStarter, starter);
    return true;
}

void ClientUpdate::StartStarter() const {
    // The Starter works in its current directory, which it inherits.
    fs::current_path(directory_);
    const std::string starter = (directory_ / StarterNames::kStarter).string();
    if (!DetachedProcess::Start(starter))
        throw Exception(Local("无法启动更新程序：") + starter);
}

} // namespace vorel
