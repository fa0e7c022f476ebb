/*
 * Tests StartUpSequence by giving it six callbacks that each append a letter to steps: v for the
 * version check, then l, a, b, e, and u for the handler of EHttpClientException. The expected
 * strings fix the order. The check runs first, and a true result leads to e and nothing more;
 * otherwise l and a follow, and b only when a returns true. An EHttpClientException reaches the u
 * handler and ends the sequence quietly, while other exceptions, including ETransferCancelled,
 * propagate.
 */
#include "update/StartUpSequence.h"

#include "foundation/Exception.h"
#include "net/EHttpClientException.h"
#include "net/ETransferCancelled.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace vorel;

TEST(StartUpSequence, VersionCheckThenLoginThenAnnouncementsWhenLoggedIn) {
    enum class Check { Passes, Fails, Unreachable, Cancelled };
    struct Case {
        const char* name;
        bool update;
        bool loggedIn;
        Check check;
        std::string steps;
        bool raises;
    };
    const Case cases[] = {
        {"logged in", false, true, Check::Passes, "vlab", false},
        {"login cancelled", false, false, Check::Passes, "vla", false},
        {"update accepted ends the loop", true, false, Check::Passes, "ve", false},
        {"failing check ends the sequence", false, true, Check::Fails, "v", true},
        {"unreachable server is told once, no login", false, true, Check::Unreachable, "vu", false},
        {"cancelled check still raises", false, true, Check::Cancelled, "v", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string steps;
        std::string told;
        const StartUpSequence sequence{
            [&] {
                steps += 'v';
                if (c.check == Check::Fails)
                    throw Exception("offline");
                if (c.check == Check::Unreachable)
                    throw EHttpClientException("refused - URL:x", "sentence");
                if (c.check == Check::Cancelled)
                    throw ETransferCancelled("cancelled");
                return c.update;
            },
            [&] { steps += 'l'; },
            [&] {
                steps += 'a';
                return c.loggedIn;
            },
            [&] { steps += 'b'; },
            [&] { steps += 'e'; },
            [&](const EHttpClientException& failure) {
                steps += 'u';
                told = failure.Summary();
            },
        };
        // Raising cases are expected to throw something caught as Exception; the steps taken
        // before the throw are checked as well.
        if (c.raises)
            EXPECT_THROW(sequence.Run(), Exception);
        else
            sequence.Run();
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(told, c.check == Check::Unreachable ? "sentence" : "");
    }
}
