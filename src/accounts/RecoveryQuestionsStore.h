#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vorel {

class ObjectDBMSClass;

// The question texts each user last set or answered on this machine, in
// the database's recovery questions table, one row per user name.
class RecoveryQuestionsStore {
public:
    static constexpr std::size_t kQuestionCount = 3;
    using Texts = std::array<std::string, kQuestionCount>;
    // Older rows go first when more users than this are kept.
    static constexpr std::size_t kMaxUsers = 64;

    explicit RecoveryQuestionsStore(ObjectDBMSClass& dbms) : dbms_(dbms) {}

    // None when nothing usable is kept for userName.
    std::optional<Texts> Load(std::string_view userName);
    // Replaces userName's row in one transaction; the other users' rows stay.
    void Save(std::string_view userName, const Texts& questions);

private:
    ObjectDBMSClass& dbms_;
};

} // namespace vorel
