#pragma once

#include "foundation/MessageHelpers.h"

#include <deque>
#include <string>
#include <vector>

namespace vorel::test {

// Records every box instead of showing it; Confirm answers from a script
// (true when the script is empty). Installs itself for its lifetime.
class RecordingMessageHelpers : public MessageHelpers {
public:
    enum class Kind { Message, Error, Info, Confirm };
    struct Box {
        Kind kind;
        std::string text;
    };

    RecordingMessageHelpers();
    ~RecordingMessageHelpers() override;

    void ShowMessage(std::string_view text) override;
    void ShowError(std::string_view text) override;
    void ShowInfo(std::string_view text) override;
    bool Confirm(std::string_view text) override;

    std::vector<Box> boxes;
    std::deque<bool> confirmAnswers;

private:
    MessageHelpers* previous_;
};

} // namespace vorel::test
