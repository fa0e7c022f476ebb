#include "starter/StarterClass.h"

#include "foundation/SingleInstance.h"
#include "starter/DetachedProcess.h"
#include "starter/DurableFiles.h"
#include "starter/StarterNames.h"

#include <memory>
#include <system_error>
#include <thread>

namespace vorel {

namespace fs = std::filesystem;

StarterClass::StarterClass(fs::path directory, std::string lockDirectory)
    : directory_(std::move(directory)), lockDirectory_(std::move(lockDirectory)) {}

std::unique_ptr<SingleInstance> StarterClass::WaitForProgramEnd(const Wait& wait) {
    for (int attempt = 0; attempt < wait.tries; ++attempt) {
        auto instance = std::make_unique<SingleInstance>(SingleInstance::kName, lockDirectory_);
        if (instance->IsFirstInstance())
            return instance;
        instance.reset();
        std::this_thread::sleep_for(wait.interval);
    }
    return nullptr;
}

StarterClass::Outcome StarterClass::SwapProgramFiles() {
    const fs::path program = directory_ / StarterNames::kProgram;
    const fs::path fresh = directory_ / StarterNames::kNewProgram;
    std::error_code failure;
    if (!fs::is_regular_file(fresh, failure))
        return Outcome::NoNewProgram;
    // The program is never moved away: its backup is a second name, and one
    // rename puts the new program in its place, so that a power cut at any
    // moment leaves the old program or the new one under its name.
    if (fs::exists(program, failure) &&
        !DurableFiles::MakeBackup(program, directory_ / StarterNames::kBackup))
        return Outcome::KeptOldProgram;
    // VorelX flushed it before starting us; once more costs little.
    DurableFiles::SyncFile(fresh);
    fs::rename(fresh, program, failure);
    if (failure)
        return Outcome::KeptOldProgram;
    DurableFiles::SyncFolder(directory_);
    return Outcome::Swapped;
}

bool StarterClass::StartProgram() {
    std::error_code failure;
    fs::path folder = fs::absolute(directory_, failure);
    if (failure)
        folder = directory_;
    // Started in its own folder, as VorelX starts the Starter.
    return DetachedProcess::Start((folder / StarterNames::kProgram).string(), folder.string());
}

int StarterClass::Run(const Wait& wait) {
    {
        // Held during the swap so that no copy of VorelX starts half-way;
        // let go before the new program looks for a running copy. After the
        // last try the swap goes ahead anyway.
        const std::unique_ptr<SingleInstance> held = WaitForProgramEnd(wait);
        SwapProgramFiles();
    }
    StartProgram();
    return 0;
}

} // namespace vorel
