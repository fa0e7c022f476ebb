#pragma once

#include "forum/ForumPaging.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

namespace vorel {

// One page of a forum list (topics or replies) and the paging around it.
// MsgStart names the first entry asked for; the page size is the list's
// capacity at the time of the request, which grows when the server sends
// more than asked for. Both page buttons are decided here.
template <class List> class ForumPage : public ForumPaging {
public:
    using Fetch = std::function<void(int32_t start, List& list)>;

    explicit ForumPage(Fetch fetch) : fetch_(std::move(fetch)) {}

    List& Entries() { return list_; }
    const List& Entries() const { return list_; }
    int32_t MsgStart() const { return msgStart_; }
    // The page size the next request asks for.
    int32_t PageSize() const override { return list_.Capacity(); }

    // Empties the list (capacity kept) and fetches the page at MsgStart. A
    // request that fails part way keeps the entries read so far and raises.
    void Refresh() override {
        list_.FreeAll();
        asked_ = list_.Capacity();
        complete_ = false;
        fetch_(msgStart_, list_);
        complete_ = true;
    }

    bool CanGoBack() const override { return msgStart_ > 0; }
    // A page that came back short (or broke off) is the last one.
    bool CanGoForward() const override {
        return complete_ && asked_ > 0 && list_.Count() >= asked_;
    }

    void Previous() override {
        if (!CanGoBack())
            return;
        msgStart_ = msgStart_ > PageSize() ? msgStart_ - PageSize() : 0;
        Refresh();
    }
    void Next() override {
        if (!CanGoForward())
            return;
        // Past an overfull page, so that no entry is listed twice.
        const int32_t step = list_.Count();
        msgStart_ = msgStart_ > std::numeric_limits<int32_t>::max() - step
                        ? std::numeric_limits<int32_t>::max()
                        : msgStart_ + step;
        Refresh();
    }

private:
    Fetch fetch_;
    List list_;
    int32_t msgStart_ = 0;
    int32_t asked_ = 0;
    bool complete_ = false;
};

} // namespace vorel
