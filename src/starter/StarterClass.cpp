#include "starter/StarterClass.h"

#include "foundation/SingleInstance.h"
#include "starter/DetachedProcess.h"
#include "starter/StarterNames.h"

#include <memory>
#include <system_error>
#include <thread>

namespace vorel {

namespace fs = std::filesystem;

namespace {

bool Move(const fs::path& from, const fs::path& to) {
    std::error_code failure;
    fs::rename(from, to, failure);
    return !failure;
}

} // namespace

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
    const fs::path backup = directory_ / StarterNames::kBackup;
    std::error_code failure;
    if (!fs::is_regular_file(fresh, failure))
        return Outcome::NoNewProgram;
    // The rename replaces the backup of an earlier update.
    const bool hadProgram = fs::exists(program, failure);
    if (hadProgram && !Move(program, backup))
        return Outcome::KeptOldProgram;
    if (Move(fresh, program))
        return Outcome::Swapped;
    if (hadProgram)
        Move(backup, program);
    return Outcome::RestoredOld;
}

bool StarterClass::StartProgram() {
    std::error_code failure;
    fs::path program = fs::absolute(directory_ / StarterNames::kProgram, failure);
    if (failure)
        program = directory_ / StarterNames::kProgram;
    return DetachedProcess::Start(program.string());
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
