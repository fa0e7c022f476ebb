#pragma once

#include <cstdint>

namespace vorel {

// The paging of a forum list as the windows drive it, whatever the entries.
class ForumPaging {
public:
    virtual ~ForumPaging() = default;

    virtual int32_t PageSize() const = 0;
    virtual void Refresh() = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;
    virtual void Previous() = 0;
    virtual void Next() = 0;
};

} // namespace vorel
