#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorel {

class ObjectDBMSClass;

// The lesson the learner had last and the paragraph focused in it.
struct LastLesson {
    enum class Kind : uint8_t { Local = 1, Catalog = 2 };

    Kind Source = Kind::Local;
    // A local lesson's *.info path (the file system's bytes) or a catalog id.
    std::string Place;
    // Child numbers from the top of the paragraph tree to the focus; empty
    // for none.
    std::vector<int32_t> Focus;

    bool operator==(const LastLesson&) const = default;
};

// Keeps the last lesson in the database's last-lesson table, one row; each
// save is one transaction, so a crash leaves the old row or the new one.
class LastLessonStore {
public:
    explicit LastLessonStore(ObjectDBMSClass& dbms) : dbms_(dbms) {}

    // None when the table holds no usable row.
    std::optional<LastLesson> Load();
    void Save(const LastLesson& lesson);

private:
    ObjectDBMSClass& dbms_;
};

} // namespace vorel
