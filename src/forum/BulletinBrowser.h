#pragma once

#include <cstdint>
#include <string>

namespace vorel {

class NetClass;

// The announcement the announcements window shows and its number. The
// server decides what "previous" and "next" mean; the client only sends back
// the number it last received.
class BulletinBrowser {
public:
    explicit BulletinBrowser(NetClass& net) : net_(net) {}

    int32_t MsgIndex() const { return msgIndex_; }
    const std::string& Text() const { return text_; }

    // Each returns true when a new text arrived. A reply that is not a status
    // reply changes nothing; failures raise and keep the previous text.
    bool ShowLatest() { return Step(true); }
    bool Previous() { return Step(true); }
    bool Next() { return Step(false); }

private:
    bool Step(bool previous);

    NetClass& net_;
    int32_t msgIndex_ = -1;
    std::string text_;
};

} // namespace vorel
