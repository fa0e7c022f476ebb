/*
 * Routes the free message functions to one program-wide MessageHelpers held in an atomic pointer,
 * so any thread may install it or look it up without a lock. The const char* overloads map null to
 * an empty view and forward.
 */
#include "foundation/MessageHelpers.h"

#include <atomic>

namespace vorel {

namespace {
std::atomic<MessageHelpers*> installed{nullptr};

std::string_view OrEmpty(const char* text) { return text != nullptr ? text : std::string_view{}; }
} // namespace

// exchange hands back the previous implementation in the same atomic step.
MessageHelpers* MessageHelpers::Install(MessageHelpers* helpers) { return installed.exchange(helpers); }

MessageHelpers* MessageHelpers::Installed() { return installed.load(); }

void ShowMessage(std::string_view text) {
    if (auto* h = installed.load())
        h->ShowMessage(text);
}

void ShowError(std::string_view text) {
    if (auto* h = installed.load())
        h->ShowError(text);
}

void ShowInfo(std::string_view text) {
    if (auto* h = installed.load())
        h->ShowInfo(text);
}

bool Confirm(std::string_view text) {
    auto* h = installed.load();
    return h != nullptr && h->Confirm(text);
}

void ShowMessage(const char* text) { ShowMessage(OrEmpty(text)); }
void ShowError(const char* text) { ShowError(OrEmpty(text)); }
void ShowInfo(const char* text) { ShowInfo(OrEmpty(text)); }
bool Confirm(const char* text) { return Confirm(OrEmpty(text)); }

} // namespace vorel
