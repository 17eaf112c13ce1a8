// SPDX-License-Identifier: MIT
#include "net/CConnectionManager.h"

#include "helpers/MessageRecorder.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "net/SystemEventMonitor.h"
#include "platform/Registry.h"
#include "platform/Trace.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Drives a connection manager over a temporary device and registry, with reachability reports fed
// in by hand, and checks the handle it holds, the destination it picks and the messages it posts
// to a frame. Trace lines show when a destination was looked up, so an empty trace means a connect
// got by without one. One table runs the connection-change rule with the watchers stopped; the
// tests after it use live watchers and therefore wait for messages. The last table feeds pairs of
// clock readings to a ClockJumpDetector, which needs no manager.
const QString kFeed = QStringLiteral("http://feeds.example.com/show.xml");
const QString kProfile = QStringLiteral("CConnectionManager::_GetDefaultConnectionProfile");

// Stands in for a desktop link: 1 means present, 0 absent. The manager looks at it when it acts,
// so a test may change it after Connect.
void SetDesktopCount(Registry& registry, std::uint32_t count)
{
    registry.SetDword(Hive::LocalMachine, QStringLiteral("System\\State\\Connections\\Desktop"),
        QStringLiteral("Count"), count);
}

class ConnectionManagerTest : public ::testing::Test {
protected:
    CConnectionManager& Manager() { return manager; }
    QString Line(const QString& text) const
    {
        return QStringLiteral("<TobPly> : [%1] %2\r\n").arg(kProfile, text);
    }

    // The order matters: the session is built on the device and the manager on the session's
    // registry, and they are destroyed the other way round.
    TempDevice device;
    TestSession session {device};
    CConnectionManager manager {session.Registry()};
    TraceCapture trace;
};

TEST_F(ConnectionManagerTest, DesktopPassThroughConnectsWithoutHoldingAConnection)
{
    SetDesktopCount(session.Registry(), 1);
    EXPECT_TRUE(Manager().Connect(kFeed));
    // Success without a handle is a valid state here, so callers must go by what Connect returns
    // and not by the handle.
    EXPECT_EQ(Manager().GetConnection(), ConnectionHandle(0));
    EXPECT_TRUE(Manager().IsDesktopConnected());
    EXPECT_TRUE(trace.Lines().isEmpty()); // no destination was asked for
}

TEST_F(ConnectionManagerTest, ReachableNetworkGivesOneConnectionThatLasts)
{
    // The first-start default: no desktop pass-through.
    ASSERT_TRUE(Manager().Connect(kFeed));
    const ConnectionHandle first = Manager().GetConnection();
    EXPECT_NE(first, ConnectionHandle(0));
    EXPECT_EQ(Manager().GetDestination(), CConnectionManager::kInternetDestination);
    EXPECT_TRUE(trace.Contains(Line(QStringLiteral("Going to the Internet destination"))));

    // Cleared so that the second Connect is seen alone: it serves another host with the same
    // handle and looks up no destination.
    trace.Clear();
    ASSERT_TRUE(Manager().Connect(QStringLiteral("http://other.example.org/feed")));
    EXPECT_EQ(Manager().GetConnection(), first);
    EXPECT_TRUE(trace.Lines().isEmpty());
    EXPECT_TRUE(Manager().IsConnected());

    EXPECT_TRUE(Manager().Release());
    // The return value tells whether there was a connection to release; the second call finds
    // none.
    EXPECT_FALSE(Manager().Release());
    EXPECT_EQ(Manager().GetConnection(), ConnectionHandle(0));
}

TEST_F(ConnectionManagerTest, UnqualifiedHostMapsToWorkAndUnparsableUrlToNothing)
{
    // A host name without a dot counts as Work, whereas feeds.example.com in the test above goes
    // to the Internet.
    ASSERT_TRUE(Manager()._GetDefaultConnectionProfile(QStringLiteral("http://intranet/feed.xml")));
    EXPECT_EQ(Manager().GetDestination(), CConnectionManager::kWorkDestination);
    EXPECT_TRUE(trace.Contains(Line(QStringLiteral("Going to the Work destination"))));

    EXPECT_FALSE(Manager().Connect(QStringLiteral("no address at all")));
    EXPECT_EQ(Manager().GetConnection(), ConnectionHandle(0));
}

TEST_F(ConnectionManagerTest, UnreachableNetworkFailsBothAttempts)
{
    Manager().OnReachabilityChanged(Reachability::Disconnected);
    EXPECT_FALSE(Manager().Connect(kFeed));
    EXPECT_EQ(Manager().GetConnection(), ConnectionHandle(0));
    // The second attempt went to the WAP network.
    EXPECT_EQ(Manager().GetDestination(), CConnectionManager::kWapDestination);

    // Site is enough to connect; a check that accepted Online alone would fail here.
    Manager().OnReachabilityChanged(Reachability::Site);
    EXPECT_TRUE(Manager().Connect(kFeed));
}

TEST_F(ConnectionManagerTest, DroppedConnectionIsReleasedAndTheNextConnectGetsANewOne)
{
    ASSERT_TRUE(Manager().Connect(kFeed));
    const ConnectionHandle first = Manager().GetConnection();
    // The report itself drops the connection, with no Release call and no watcher running.
    Manager().OnReachabilityChanged(Reachability::Disconnected);
    EXPECT_FALSE(Manager().IsConnected());
    EXPECT_EQ(Manager().GetConnection(), ConnectionHandle(0));

    Manager().OnReachabilityChanged(Reachability::Online);
    ASSERT_TRUE(Manager().Connect(kFeed));
    EXPECT_NE(Manager().GetConnection(), ConnectionHandle(0));
    // The new handle differs from the old one, so a stale copy cannot pass for the current
    // connection.
    EXPECT_NE(Manager().GetConnection(), first);
}

// --- the connection-change rule ------------------------------------------------

struct ChangeCase {
    const char* name;
    bool desktop;
    // Whether Connect has taken a handle before the change arrives.
    bool held;
    // The change reported: true for a connection gained, false for one lost.
    bool connected;
    std::uint32_t message; // 0: nothing posted
    WPARAM wParam;
    // Whether the handle is non-zero afterwards. A loss clears it; a gain neither creates nor
    // drops one.
    bool heldAfter;
};

class ConnectionChangeTest : public ConnectionManagerTest,
                             public ::testing::WithParamInterface<ChangeCase> { };

TEST_P(ConnectionChangeTest, PostsWhatTheStateCallsFor)
{
    const ChangeCase c = GetParam();
    MessageRecorder frame;
    // The rule alone: the start sets the frame and the message numbers, and
    // with the watcher threads stopped no system report can run it meanwhile.
    Manager().StartWatching(frame.Handle(), WM_CONNECTED, WM_CONNECTION_STATUS);
    Manager().StopWatching();
    // Sets a known state, so that Connect below does not depend on the network of the machine
    // running the test.
    Manager().OnReachabilityChanged(Reachability::Online);
    // Has to come after StopWatching, which releases a held connection.
    if (c.held) {
        ASSERT_TRUE(Manager().Connect(kFeed));
    }
    // Set after Connect on purpose: with a desktop present, Connect succeeds without taking a
    // handle, and the row with both desktop and held could not be set up.
    SetDesktopCount(session.Registry(), c.desktop ? 1 : 0);

    Manager().HandleConnectionChange(c.connected);
    // Lets posted messages arrive, so that an empty list below means none was sent.
    QCoreApplication::processEvents();

    if (c.message == 0) {
        EXPECT_TRUE(frame.Messages().isEmpty());
    } else {
        ASSERT_EQ(frame.Messages().size(), 1);
        EXPECT_EQ(frame.Messages()[0].message, c.message);
        EXPECT_EQ(frame.Messages()[0].wParam, c.wParam);
        EXPECT_EQ(frame.Messages()[0].lParam, 0);
    }
    EXPECT_EQ(Manager().GetConnection() != 0, c.heldAfter);
}

// A message goes out if a desktop is present or a connection is held, and otherwise not.
// ConnectedWithDesktop, for example, posts WM_CONNECTED although the handle is 0 before and after,
// while ConnectedWhileNothingInUse stays silent.
INSTANTIATE_TEST_SUITE_P(Rules, ConnectionChangeTest,
    ::testing::Values(ChangeCase {"LostWhileNothingInUse", false, false, false, 0, 0, false},
        ChangeCase {"ConnectedWhileNothingInUse", false, false, true, 0, 0, false},
        ChangeCase {
            "LostWhileHeld", false, true, false, WM_CONNECTION_STATUS, CONNECTION_STATUS_DISCONNECTED, false},
        ChangeCase {"ConnectedWhileHeld", false, true, true, WM_CONNECTED, CONNECTION_STATUS_CONNECTED, true},
        ChangeCase {"LostWithDesktop", true, false, false, WM_CONNECTION_STATUS,
            CONNECTION_STATUS_DISCONNECTED, false},
        ChangeCase {"LostWithDesktopAndHeld", true, true, false, WM_CONNECTION_STATUS,
            CONNECTION_STATUS_DISCONNECTED, false},
        ChangeCase {
            "ConnectedWithDesktop", true, false, true, WM_CONNECTED, CONNECTION_STATUS_CONNECTED, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the watchers -----------------------------------------------------------------

TEST_F(ConnectionManagerTest, LostNetworkReachesTheFrameThroughTheWatcherOnce)
{
    MessageRecorder frame;
    // A second start replaces the first watchers instead of adding to them.
    Manager().StartWatching(frame.Handle(), WM_CONNECTED, WM_CONNECTION_STATUS);
    Manager().StartWatching(frame.Handle(), WM_CONNECTED, WM_CONNECTION_STATUS);
    EXPECT_TRUE(Manager().IsWatching());
    Manager().OnReachabilityChanged(Reachability::Online);
    // There must be a connection to lose: without one, and without a desktop, the loss would post
    // nothing.
    ASSERT_TRUE(Manager().Connect(kFeed));

    Manager().OnReachabilityChanged(Reachability::Disconnected);
    ASSERT_TRUE(frame.WaitFor(WM_CONNECTION_STATUS, 5000));
    EXPECT_EQ(frame.Messages()[0].wParam, CONNECTION_STATUS_DISCONNECTED);
    // Waits for a second message that must not come; two sets of live watchers would each report
    // the loss.
    EXPECT_FALSE(frame.WaitFor(WM_CONNECTION_STATUS, 300, 2));
    EXPECT_EQ(Manager().GetConnection(), ConnectionHandle(0));
}

TEST_F(ConnectionManagerTest, EachWakeUpPostsOneMessageAndNothingAfterStop)
{
    MessageRecorder frame;
    Manager().StartWatching(frame.Handle(), WM_CONNECTED, WM_CONNECTION_STATUS);
    Manager().OnWakeup();
    ASSERT_TRUE(frame.WaitFor(WM_WAKEUP, 5000));
    Manager().OnWakeup();
    // The last argument is the total received so far, not a further number: two after the second
    // wake-up, and a third must not turn up. Each wake-up is awaited before the next, so the test
    // says nothing about two in quick succession.
    ASSERT_TRUE(frame.WaitFor(WM_WAKEUP, 5000, 2));
    EXPECT_FALSE(frame.WaitFor(WM_WAKEUP, 300, 3));
    for (const auto& m : frame.Messages()) {
        EXPECT_EQ(m.wParam, WPARAM(0));
        EXPECT_EQ(m.lParam, 0);
    }

    ASSERT_TRUE(Manager().Connect(kFeed));
    // Stopping also releases the held connection, so a caller has to connect again afterwards.
    Manager().StopWatching();
    EXPECT_FALSE(Manager().IsWatching());
    EXPECT_EQ(Manager().GetConnection(), ConnectionHandle(0));
    Manager().OnWakeup();
    EXPECT_FALSE(frame.WaitFor(WM_WAKEUP, 300, 3));
}

struct ClockCase {
    const char* name;
    // Milliseconds on the clock that stands still while the system sleeps.
    std::int64_t monotonic[3];
    // The same moments on the clock that keeps counting during sleep.
    std::int64_t boottime[3];
    bool slept[3];
};

class ClockJumpTest : public ::testing::TestWithParam<ClockCase> { };

TEST_P(ClockJumpTest, TellsSleepFromBusyGaps)
{
    // One detector for all three samples, since each is measured against the one before. The first
    // has nothing to compare with and reports no sleep.
    ClockJumpDetector detector;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(detector.Sample(GetParam().monotonic[i], GetParam().boottime[i]), GetParam().slept[i]) << i;
}

// What counts is how much further boottime moved than monotonic since the last sample. SleptAnHour
// moves 3602000 against 2000, a gap of 3600000; SleptTwice has a gap of 10000 each time;
// NapTooShort moves 4999 against 2000, and its gap of 2999 is still too small. Busy moves both by
// 60000, a gap of 0.
INSTANTIATE_TEST_SUITE_P(Samples, ClockJumpTest,
    ::testing::Values(
        // A system too busy to sample for a minute did not sleep: both clocks ran.
        ClockCase {"Busy", {1000, 3000, 63000}, {5000, 7000, 67000}, {false, false, false}},
        ClockCase {"SleptAnHour", {1000, 3000, 5000}, {5000, 7000, 3609000}, {false, false, true}},
        ClockCase {"NapTooShort", {1000, 3000, 5000}, {5000, 7000, 11999}, {false, false, false}},
        ClockCase {"SleptTwice", {1000, 3000, 5000}, {5000, 17000, 29000}, {false, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
