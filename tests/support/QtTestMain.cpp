// Runs the tests inside the program's own application object, so event
// delivery, the error display and the main-thread queue behave as in VorelX.
#include "shell/qt/VorelApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vorel::VorelApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
