#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vorel {

// Decides whether an uploaded catalog may replace the stored one. Every
// catalog must load completely and be no deeper than the client shows. A
// plain user may only add entries: every stored entry stays in place
// unchanged, each new entry is a category (id 0) or a lesson he registered,
// and what he adds at once and the catalog's size are bounded. Administrators
// may change anything that parses, at any size.
class CatalogRules {
public:
    enum class Verdict {
        Accepted,
        Malformed,
        TooDeep,
        StoredDamaged, // the stored catalog does not load; only administrators replace it
        ChangesEntries,
        ForeignLesson,
        TooManyAdded, // more new entries at once than Limits::maxAddedEntries
        TooLarge,     // the result has more than maxEntries entries or maxBytes bytes
    };

    // Bounds of a plain user's upload. The catalog check loads the stored and
    // the uploaded catalog under one lock, so its cost for everyone follows
    // the catalog's size; a school's catalog has a few thousand entries.
    struct Limits {
        int64_t maxAddedEntries = 1000;
        int64_t maxEntries = 50000;
        size_t maxBytes = 4u << 20;
    };

    // ownsLesson(id): whether the uploader registered lesson id.
    static Verdict Check(std::string_view stored, std::string_view uploaded, bool admin,
                         const std::function<bool(int32_t)>& ownsLesson, const Limits& limits);
    // The same with the default limits.
    static Verdict Check(std::string_view stored, std::string_view uploaded, bool admin,
                         const std::function<bool(int32_t)>& ownsLesson);

    // True when bytes are a catalog that loads completely, every byte used.
    static bool IsComplete(std::string_view bytes);
};

} // namespace vorel
