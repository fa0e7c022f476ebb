// Which names count as the same account name.
#include "server/UserNames.h"

#include "foundation/TextCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vorel;

namespace {

// Each pair says whether two names should share a key. The names are built with Local and are
// shown back through TextCodec::ToUtf8 when a check fails.
TEST(UserNamesTest, LookAlikesShareAKeyAndOtherNamesDoNot) {
    struct Pair {
        const char* what;
        std::string a, b;
        bool same;
    };
    // Folding merges case, full width, some cross-script look-alikes, digit and letter-pair
    // confusions, sharp s, composition and trailing white space. Accents, tone marks, punctuation,
    // inner spaces and different Chinese characters keep names apart.
    const std::vector<Pair> pairs = {
        {"case", "alice", "ALICE", true},
        {"full-width letters", "alice", Local("ａｌｉｃｅ"), true},
        {"Cyrillic a", "alice", Local("\u0430lice"), true},
        {"Latin alpha", "alice", Local("\u0251lice"), true},
        {"Greek alpha", "alice", Local("\u03b1lice"), true},
        {"dotless i", "alice", Local("al\u0131ce"), true},
        {"Cyrillic o and e", "bob-the-one", Local("b\u043eb-th\u0435-one"), true},
        {"digit one for l", "alice", "a1ice", true},
        {"rn for m", "modern", "rnodern", true},
        {"sharp s", Local("Straße"), "strasse", true},
        {"composed and decomposed accent", Local("jos\u00e9"), Local("jose\u0301"), true},
        {"white space at an end (names from before the rules)", "eve ", "eve", true},
        {"another letter", "alice", "alica", false},
        {"a digit more", "alice", "alice2", false},
        {"an accent", "jose", Local("josé"), false},
        {"a tone mark", "nguyen", Local("nguyễn"), false},
        {"punctuation", "alice", "alice.", false},
        {"white space inside", "vorel demo", "vorel-demo", false},
        {"Chinese names", Local("张三"), Local("张山"), false},
        {"Chinese names", Local("李雷"), Local("李蕾"), false},
        {"Chinese and its reading", Local("李雷"), "lilei", false},
        {"a name that is not text", "alice\xFF", "alice", false},
    };
    // Only whether the two keys match is checked; the key text itself is not fixed here.
    for (const Pair& p : pairs)
        EXPECT_EQ(UserNames::Key(p.a) == UserNames::Key(p.b), p.same)
            << p.what << ": " << TextCodec::ToUtf8(p.a) << " / " << TextCodec::ToUtf8(p.b);
}

TEST(UserNamesTest, NewNamesMustBeText) {
    // Cut-off and impossible byte sequences of the client's 8-bit text.
    for (const std::string bytes : {"alice\xFF", "alice\x81", "alice\x81\x30", "ab\x80"})
        EXPECT_FALSE(UserNames::AllowedForNew(bytes)) << testing::PrintToString(bytes);
    // A character beyond the basic multilingual plane is accepted as well, so complete multi-byte
    // sequences pass.
    for (const std::string& name :
         {std::string("alice"), Local("张三"), Local("\U00020000"), Local("Straße")})
        EXPECT_TRUE(UserNames::AllowedForNew(name)) << TextCodec::ToUtf8(name);
    // Older accounts with such names keep keys of their own.
    EXPECT_NE(UserNames::Key("alice\xFF"), UserNames::Key("alice\xFE"));
}

// Keys under the current rules, and look-alike keys derived from them with KeyOfLaterLookAlike,
// fall in the half-open range from kCurrentKeysFrom to kCurrentKeysBelow. A derived key must
// differ from its base. Keys stored by the earlier rules lie outside that range, so old and new
// keys cannot collide.
TEST(UserNamesTest, KeysOfTheCurrentRulesSortInTheirOwnRange) {
    for (const std::string& name : {std::string("alice"), Local("张三"), std::string("a\xFF")}) {
        const std::string key = UserNames::Key(name);
        EXPECT_GE(key, UserNames::kCurrentKeysFrom);
        EXPECT_LT(key, UserNames::kCurrentKeysBelow);
        const std::string later = UserNames::KeyOfLaterLookAlike(key, 12);
        EXPECT_GE(later, UserNames::kCurrentKeysFrom);
        EXPECT_LT(later, UserNames::kCurrentKeysBelow);
        EXPECT_NE(later, key);
    }
    // Keys stored by the rules before: the folded text or the bytes.
    for (const char* old : {"u:alice", "b:a\xFF"})
        EXPECT_TRUE(std::string(old) < UserNames::kCurrentKeysFrom ||
                    std::string(old) >= UserNames::kCurrentKeysBelow)
            << old;
}

} // namespace
