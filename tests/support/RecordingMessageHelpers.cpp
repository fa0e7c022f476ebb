/*
 * Each Show call appends a box of its kind with a copy of the text, and Confirm appends one too
 * before taking the front of the script. The constructor keeps what Install returned, and the
 * destructor installs that again.
 */
#include "support/RecordingMessageHelpers.h"

namespace vorel::test {

RecordingMessageHelpers::RecordingMessageHelpers() : previous_(MessageHelpers::Install(this)) {}

RecordingMessageHelpers::~RecordingMessageHelpers() {
    MessageHelpers::Install(previous_);
}

void RecordingMessageHelpers::ShowMessage(std::string_view text) {
    boxes.push_back({Kind::Message, std::string(text)});
}

void RecordingMessageHelpers::ShowError(std::string_view text) {
    boxes.push_back({Kind::Error, std::string(text)});
}

void RecordingMessageHelpers::ShowInfo(std::string_view text) {
    boxes.push_back({Kind::Info, std::string(text)});
}

bool RecordingMessageHelpers::Confirm(std::string_view text) {
    boxes.push_back({Kind::Confirm, std::string(text)});
    // With an empty script every question is accepted, so tests that push no answers still get
    // past confirmations.
    if (confirmAnswers.empty())
        return true;
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

} // namespace vorel::test
