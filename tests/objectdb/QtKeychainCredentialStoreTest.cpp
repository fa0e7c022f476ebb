#include "objectdb/qt/QtKeychainCredentialStore.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace vorel;

// The keyring may or may not run where the tests run; either way the store
// answers, and it never claims to keep what it cannot give back.
TEST(QtKeychainCredentialStoreTest, KeepsPasswordsOrReportsThatItCannot) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QtKeychainCredentialStore store;
    const std::string user = "vorel-test-user";
    if (!store.Available()) {
        EXPECT_FALSE(store.Store(user, "pw"));
        EXPECT_EQ(store.Load(user), std::nullopt);
        return;
    }
    ASSERT_TRUE(store.Store(user, std::string("p\0w", 3)));
    EXPECT_EQ(store.Load(user), std::string("p\0w", 3));
    EXPECT_TRUE(store.Remove(user));
    EXPECT_EQ(store.Load(user), std::nullopt);
}
