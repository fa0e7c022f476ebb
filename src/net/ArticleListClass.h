#pragma once

#include "foundation/VirtualListClass.h"

#include <cstdint>
#include <string>

namespace vorel {

// One reply of a forum thread.
struct ArticleListRec {
    std::string Author;
    std::string Content;
    std::string PostTime;
};

// The replies of one thread page; the capacity is the page size asked for.
class ArticleListClass : public RecordListClass<ArticleListRec> {
public:
    static constexpr int32_t kInitialCapacity = 30;

    ArticleListClass() { SetCapacity(kInitialCapacity); }
};

} // namespace vorel
