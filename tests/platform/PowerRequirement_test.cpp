// SPDX-License-Identifier: MIT
#include "helpers/ScopedEnv.h"
#include "helpers/SessionBus.h"
#include "helpers/WaitUntil.h"
#include "platform/PowerRequirement.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using platform::PowerRequirement;

TEST(PowerRequirement, InhibitsTheScreensaverWhileHeldAndWakesTheDisplay)
{
    PrivateSessionBus session;
    if (session.Address().isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    // The address is set before the PowerRequirement is made, so that it talks to the private bus
    // and not to the desktop's.
    ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", session.Address().toUtf8());
    ScreenSaverService* saver = session.OfferScreenSaver();
    ASSERT_NE(saver, nullptr);
    {
        // The scope ends the hold: no explicit release is called, so the destructor has to do it.
        PowerRequirement hold;
        EXPECT_TRUE(hold.Set(QStringLiteral("Updating channels")));
        EXPECT_TRUE(hold.Set(QStringLiteral("again"))); // held already: no second inhibit
        EXPECT_TRUE(hold.IsHeld());
        EXPECT_EQ(saver->Inhibits(), 1);
        // The second Set succeeds but does not replace the reason given first.
        EXPECT_EQ(saver->LastReason(), QStringLiteral("Updating channels"));
        // The call that wakes the display may reach the service later than Set returns, so it is
        // waited for. The same goes for the release below.
        EXPECT_TRUE(WaitUntil([&] { return saver->Activity() >= 1; }));
        EXPECT_TRUE(saver->Released().isEmpty());
    }
    ASSERT_TRUE(WaitUntil([&] { return !saver->Released().isEmpty(); }));
    EXPECT_EQ(saver->Released(), QList<uint> {101u}); // the cookie the service handed out
}

TEST(PowerRequirement, DoesNothingWhereTheDesktopOffersNoScreensaver)
{
    PrivateSessionBus session;
    if (session.Address().isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    {
        ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", session.Address().toUtf8());
        PowerRequirement hold;
        // The bus is there but offers no screensaver service; Set reports failure and nothing is
        // held.
        EXPECT_FALSE(hold.Set(QStringLiteral("x")));
        EXPECT_FALSE(hold.IsHeld());
    }
    // No session bus at all.
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", QByteArray());
    // Without an address a D-Bus library may still look for a bus in the runtime folder, so that
    // way is closed as well.
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", QByteArray("/nonexistent"));
    PowerRequirement hold;
    EXPECT_FALSE(hold.Set(QStringLiteral("x")));
    // There is no result to check; the call just has to return without a bus.
    PowerRequirement::ResetIdleTimer();
}
