/*
 * Tests MprisPlayer, which registers a media-player object on a D-Bus connection, sends incoming
 * method calls to a set of command callbacks, and publishes playback status and capability
 * properties. CountingPlayer builds the player from callbacks that tally their own names in a map,
 * so a test can check exactly which commands a bus call reached. One test uses a connection that
 * never connects and checks that registration fails while the setters still work locally. The
 * fixture tests need a private session bus, marked by an environment variable, and send their
 * calls from a separate named connection, waiting on them asynchronously.
 */
#include "audio/qt/MprisPlayer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vorel {
namespace {

// A player whose commands count their calls.
struct CountingPlayer {
    // Declared before player so the map exists when Counting captures it, and so it is destroyed
    // after the player's callbacks.
    std::map<std::string, int> calls;
    MprisPlayer player;
    CountingPlayer() : player(Counting(calls)) {}

    static MprisPlayer::Commands Counting(std::map<std::string, int>& calls) {
        // Each counter captures the map by reference and increments the entry named by its string.
        auto count = [&calls](const char* name) { return [&calls, name] { ++calls[name]; }; };
        // The counters are handed over in this order, so a swapped position would count a command
        // under another command's name.
        return {count("PlayPause"), count("Play"),     count("Pause"), count("Stop"),
                count("Next"),      count("Previous"), count("Raise")};
    }
};

bool WaitFor(QDBusPendingCall& call) {
    // Waits up to 5000 ms while processing events, which is what lets the player on this same
    // thread receive the call and reply; false means the reply never arrived.
    return QTest::qWaitFor([&] { return call.isFinished(); }, 5000);
}

TEST(MprisPlayer, WithoutABusNothingIsRegisteredAndNothingFails) {
    CountingPlayer p;
    // No bus listens at this path, so the connection comes back disconnected instead of failing
    // with an error.
    const QDBusConnection broken = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/vorel-bus"), QStringLiteral("vorel-broken"));
    ASSERT_FALSE(broken.isConnected());
    EXPECT_FALSE(p.player.Register(broken));
    EXPECT_FALSE(p.player.Registered());
    // Setters on an unregistered player still update its local state, as StatusText then shows.
    p.player.SetStatus(MprisPlayer::Status::Playing);
    p.player.SetCanPlay(true);
    EXPECT_EQ(p.player.StatusText(), QStringLiteral("Playing"));
}

// Runs on a private session bus (dbus-run-session); skipped without one.
class MprisOnTheBus : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips unless the variable is set and a session bus is reachable, so the test never
        // touches a bus that was not set up for it.
        if (qEnvironmentVariableIsEmpty("VOREL_PRIVATE_BUS") ||
            !QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no private session bus (run under dbus-run-session)";
        client =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
        ASSERT_TRUE(client.isConnected());
    }
    // Disconnecting by name lets the next test's connectToBus with "client" open a fresh
    // connection.
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("client")); }

    // Calls method of interface on the player without blocking: the player
    // answers from this very thread.
    QDBusPendingCall Call(const MprisPlayer& player, const char* interface, const char* method,
                          const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            player.ServiceName(), QString::fromLatin1(MprisPlayer::kObjectPath),
            QString::fromLatin1(interface), QString::fromLatin1(method));
        message.setArguments(arguments);
        return client.asyncCall(message);
    }

    // Holds a connection under a name that no test opens, until SetUp replaces it.
    QDBusConnection client{QStringLiteral("none")};
};

TEST_F(MprisOnTheBus, MediaKeysReachThePlaybackCommands) {
    CountingPlayer p;
    ASSERT_TRUE(p.player.Register());
    EXPECT_EQ(p.player.ServiceName(), QString::fromLatin1(MprisPlayer::kServiceName));
    // Next is sent twice, so the expected count of 2 shows every call is tallied and not just
    // flagged.
    for (const char* method : {"PlayPause", "Play", "Pause", "Stop", "Next", "Previous", "Next"}) {
        QDBusPendingCall call = Call(p.player, "org.mpris.MediaPlayer2.Player", method);
        ASSERT_TRUE(WaitFor(call)) << method;
        EXPECT_FALSE(call.isError()) << method;
    }
    // Raise belongs to the root interface, not to the Player interface.
    QDBusPendingCall raise = Call(p.player, "org.mpris.MediaPlayer2", "Raise");
    ASSERT_TRUE(WaitFor(raise));
    const std::map<std::string, int> expected{{"PlayPause", 1}, {"Play", 1}, {"Pause", 1},
                                              {"Stop", 1},      {"Next", 2}, {"Previous", 1},
                                              {"Raise", 1}};
    EXPECT_EQ(p.calls, expected);
}

TEST_F(MprisOnTheBus, ThePlaybackStateIsPublished) {
    CountingPlayer p;
    ASSERT_TRUE(p.player.Register());
    // Reads one Player property through the standard Properties.Get call, which takes the
    // interface name and the property name and returns the value wrapped in a variant.
    const auto read = [&](const QString& name) {
        QDBusPendingReply<QDBusVariant> reply =
            Call(p.player, "org.freedesktop.DBus.Properties", "Get",
                 {QStringLiteral("org.mpris.MediaPlayer2.Player"), name});
        EXPECT_TRUE(WaitFor(reply));
        return reply.value().variant();
    };
    // Before any setter the player reports Stopped and cannot play.
    EXPECT_EQ(read(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    EXPECT_FALSE(read(QStringLiteral("CanPlay")).toBool());
    p.player.SetCanPlay(true);
    p.player.SetStatus(MprisPlayer::Status::Playing);
    EXPECT_EQ(read(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    EXPECT_TRUE(read(QStringLiteral("CanPlay")).toBool());
    // CanPause reads true even though no setter for it was called, only SetCanPlay and SetStatus.
    EXPECT_TRUE(read(QStringLiteral("CanPause")).toBool());
    p.player.SetStatus(MprisPlayer::Status::Paused);
    EXPECT_EQ(read(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
}

// A second player on the same bus takes an instance name instead of failing.
TEST_F(MprisOnTheBus, ASecondPlayerTakesAnInstanceName) {
    CountingPlayer first;
    ASSERT_TRUE(first.player.Register());
    CountingPlayer second;
    // The second player needs its own connection because the first connection already owns the
    // well-known name.
    QDBusConnection other =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
    EXPECT_TRUE(second.player.Register(other));
    // Only the prefix is checked; the suffix after ".instance" is left to the player.
    EXPECT_TRUE(second.player.ServiceName().startsWith(
        QString::fromLatin1(MprisPlayer::kServiceName) + QStringLiteral(".instance")));
}

} // namespace
} // namespace vorel
