#include "update/StartUpSequence.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <string>

using namespace vorel;

TEST(StartUpSequence, VersionCheckThenLoginThenAnnouncementsWhenLoggedIn) {
    struct Case {
        const char* name;
        bool update;
        bool loggedIn;
        bool checkFails;
        std::string steps;
    };
    const Case cases[] = {
        {"logged in", false, true, false, "vlab"},
        {"login cancelled", false, false, false, "vla"},
        {"update accepted ends the loop", true, false, false, "ve"},
        {"failing check ends the sequence", false, true, true, "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string steps;
        const StartUpSequence sequence{
            [&] {
                steps += 'v';
                if (c.checkFails)
                    throw Exception("offline");
                return c.update;
            },
            [&] { steps += 'l'; },
            [&] {
                steps += 'a';
                return c.loggedIn;
            },
            [&] { steps += 'b'; },
            [&] { steps += 'e'; },
        };
        if (c.checkFails)
            EXPECT_THROW(sequence.Run(), Exception);
        else
            sequence.Run();
        EXPECT_EQ(steps, c.steps);
    }
}
