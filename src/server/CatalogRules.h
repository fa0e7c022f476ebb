#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace vorel {

// Decides whether an uploaded catalog may replace the stored one. A plain
// user may only add entries: every stored entry stays in place unchanged,
// and each new entry is a category (id 0) or a lesson he registered.
// Administrators may change anything that parses.
class CatalogRules {
public:
    enum class Verdict { Accepted, Malformed, ChangesEntries, ForeignLesson };

    // ownsLesson(id): whether the uploader registered lesson id.
    static Verdict Check(std::string_view stored, std::string_view uploaded, bool admin,
                         const std::function<bool(int32_t)>& ownsLesson);

    // True when bytes are a catalog that loads completely, every byte used.
    static bool IsComplete(std::string_view bytes);
};

} // namespace vorel
