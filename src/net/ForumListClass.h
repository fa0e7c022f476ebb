#pragma once

#include "foundation/VirtualListClass.h"

#include <cstdint>
#include <string>

namespace vorel {

// One forum topic as the server lists it.
struct ForumListRec {
    std::string ReplyTime;
    std::string Spare; // never filled
    std::string ThreadID;
    std::string PostTime;
    std::string Replies;
    int32_t TopicStatus = 0;
    std::string Title;
    std::string Author;
    std::string Views;
};

// The topics of one forum page; the capacity is the page size asked for.
class ForumListClass : public RecordListClass<ForumListRec> {
public:
    static constexpr int32_t kInitialCapacity = 10;

    ForumListClass() { SetCapacity(kInitialCapacity); }
};

} // namespace vorel
