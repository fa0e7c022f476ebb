#include "foundation/MemoryStreamClass.h"
#include <gtest/gtest.h>
using namespace vorel;
TEST(Smoke, Build) { MemoryStreamClass m; m.WriteString("abc"); EXPECT_EQ(m.GetSize(), 7); }
