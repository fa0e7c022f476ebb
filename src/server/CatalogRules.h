#pragma once

#include "lesson/DirListClass1.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
    // Check in two steps, so that only the second needs the catalog lock.
    // The first loads the upload (a plain user's stops loading past
    // maxEntries entries); the second matches it with the stored catalog
    // (loaded with the same bound).
    struct Upload {
        Verdict verdict = Verdict::Malformed;
        std::unique_ptr<DirListClass1> tree; // when Accepted
    };
    static Upload LoadUpload(std::string_view uploaded, bool admin, const Limits& limits);
    static Verdict Compare(std::string_view stored, const DirListClass1& next, bool admin,
                           const std::function<bool(int32_t)>& ownsLesson, const Limits& limits);

    // What the uploader is told for a verdict other than Accepted (UTF-8),
    // and whether it is a want of rights rather than a plain refusal.
    struct Refusal {
        bool noRight = false;
        std::string word;
    };
    static Refusal RefusalOf(Verdict verdict, const Limits& limits);
    // The word for a catalog or repeat-information file ("目录", "复读信息")
    // deeper than the client shows.
    static std::string TooDeepWord(std::string_view kind);
    // The same with the default limits.
    static Verdict Check(std::string_view stored, std::string_view uploaded, bool admin,
                         const std::function<bool(int32_t)>& ownsLesson);

    // True when bytes are a catalog that loads completely, every byte used.
    static bool IsComplete(std::string_view bytes);
};

} // namespace vorel
