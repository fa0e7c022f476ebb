// Feeds arbitrary server replies to the reply readers. The first byte picks
// the reader (topics, replies, bulletin, plain tokens); the rest is the reply.
#include "foundation/Exception.h"
#include "net/ArticleListClass.h"
#include "net/ForumListClass.h"
#include "net/NetStreamClass.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void ReadTokens(vorel::NetStreamClass& reply) {
    std::string text;
    // Every reader either consumes bytes or fails, so this ends.
    for (int step = 0; step < 100000; ++step) {
        const int64_t before = reply.GetPosition();
        const bool read = reply.ReadNumber() || reply.ReadField() || reply.ReadLongField(text) ||
                          reply.ReadWord();
        if (!read || reply.GetPosition() == before)
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    vorel::NetStreamClass reply;
    reply.WriteBuffer(data + 1, static_cast<int32_t>(size - 1));
    reply.SetPosition(0);
    try {
        if (!reply.ReadStatus())
            return 0;
        switch (data[0] % 4) {
        case 0: {
            vorel::ForumListClass topics;
            reply.ReadTopics(topics);
            break;
        }
        case 1: {
            vorel::ArticleListClass replies;
            reply.ReadReplies(replies);
            break;
        }
        case 2: {
            int32_t index = -1;
            std::string text;
            reply.ReadBulletin(index, text);
            break;
        }
        default:
            ReadTokens(reply);
            break;
        }
    } catch (const vorel::Exception&) {
        // A bad reply is reported as a failure; that is the expected outcome.
    }
    return 0;
}
