// SPDX-License-Identifier: MIT
// Desktop notifications of finished jobs, received by a notification service
// of the test's own on a private session bus.
#include "screens/episodes/CDownloadFileDlg.h"
#include "screens/update/CUpdateFeedDlg.h"
#include "subscriptions/Channel.h"

#include "helpers/LoopbackServer.h"
#include "helpers/SessionBus.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "helpers/WaitUntil.h"
#include "net/CConnectionManager.h"
#include "platform/DesktopNotifier.h"
#include "session/Session.h"
#include "settings/CSettings.h"
#include "ui/FinishNotice.h"
#include "ui/ScreenProbe.h"

#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

namespace {

/// Answers Notify and GetCapabilities as a desktop's notification daemon
/// does, and keeps what it was asked to show.
class NotificationService : public QDBusVirtualObject {
public:
    // Holds the Notify arguments the tests compare: handleMessage fills it in this order from
    // arguments 0, 3 and 4.
    struct Shown {
        QString app, summary, body;
    };
    explicit NotificationService(QStringList capabilities)
        : m_capabilities(std::move(capabilities))
    {
    }
    // Returns a copy taken under the lock, because the service lives on the fixture's thread while
    // the tests poll from their own.
    QList<Shown> All() const
    {
        QMutexLocker l(&m_mutex);
        return m_shown;
    }
    QString introspect(const QString&) const override { return QString(); }
    // Returning false leaves the message unhandled, and QtDBus then answers the caller with an
    // error. That covers other interfaces, other members and a Notify without exactly eight
    // arguments.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.Notifications"))
            return false;
        const QVariantList a = message.arguments();
        if (message.member() == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QVariant(m_capabilities)));
        } else if (message.member() == QLatin1String("Notify") && a.size() == 8) {
            QMutexLocker l(&m_mutex);
            m_shown.append({a[0].toString(), a[3].toString(), a[4].toString()});
            // The id is the list's size after the append, so the first notification gets 1 and an
            // id is never 0. It is a uint because the protocol's reply is an unsigned 32-bit
            // number.
            connection.send(message.createReply(QVariant::fromValue(uint(m_shown.size()))));
        } else {
            return false;
        }
        return true;
    }

private:
    const QStringList m_capabilities;
    mutable QMutex m_mutex;
    QList<Shown> m_shown;
};

// Puts the client on the test's own thread and the service on another, each with its own named
// connection to the private bus. A blocking call from the client can therefore be answered while
// the test waits.
class NotifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here leaves out the test body, but TearDown still runs, so it has to cope with a
        // client that never connected and a thread that never started.
        if (bus.Address().isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
        client = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("notify-client"));
        ASSERT_TRUE(client.isConnected());
    }
    void TearDown() override
    {
        ui::FinishNotice::SetBusForTest(std::nullopt);
        QDBusConnection::disconnectFromBus(QStringLiteral("notify-client"));
        // The thread runs only if Offer was called. The service's connection goes first so that no
        // more messages come in, and the wait is needed because a QThread must not be destroyed
        // while it runs.
        if (thread.isRunning()) {
            QDBusConnection::disconnectFromBus(QStringLiteral("notify-service"));
            thread.quit();
            thread.wait();
        }
    }
    // Starts the service and returns it, or null when the name or the path can't be registered.
    // The object moves to its thread before it is registered, so no message can reach it on the
    // test's thread. With the default capabilities it takes a body but no markup.
    NotificationService* Offer(QStringList capabilities = {QStringLiteral("body")})
    {
        service = std::make_unique<NotificationService>(std::move(capabilities));
        service->moveToThread(&thread);
        thread.start();
        QDBusConnection c = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("notify-service"));
        if (!c.registerService(QStringLiteral("org.freedesktop.Notifications"))
            || !c.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), service.get()))
            return nullptr;
        return service.get();
    }

    /// A service the screens notify, on a device that is online.
    NotificationService* OfferToScreens()
    {
        ui::FinishNotice::SetBusForTest(client);
        if (!session.Settings().Load())
            return nullptr;
        session.Connections().OnReachabilityChanged(Reachability::Online);
        return Offer();
    }

    /// Once the service answers this, it has received what was sent before.
    void RoundTrip()
    {
        // The question goes over the same connection as the notifications, so it can't overtake
        // them. GetCapabilities adds nothing to the shown list, so the counts checked afterwards
        // stay true.
        const QDBusMessage later = client.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities")));
        // A failed ASSERT leaves only this helper; the calling test carries on with its own
        // checks.
        ASSERT_EQ(later.type(), QDBusMessage::ReplyMessage);
    }

    PrivateSessionBus bus;
    // QDBusConnection has no default constructor; SetUp replaces this one with the real
    // connection.
    QDBusConnection client {QString()};
    TempDevice temp;
    TestSession session {temp};
    LoopbackServer server;
    QThread thread;
    std::unique_ptr<NotificationService> service;
};

} // namespace

TEST_F(NotifyTest, TheTextReachesTheServiceAsPlainTextOrEscapedMarkup)
{
    // The same notifier is used before and after the service appears, so its availability must not
    // be fixed when it is constructed.
    platform::DesktopNotifier notifier(client);
    EXPECT_FALSE(notifier.IsAvailable());
    // No service: nothing is sent, nothing waits.
    EXPECT_FALSE(notifier.Notify(QStringLiteral("Download successful."), QStringLiteral("Q&A")));

    NotificationService* shown = Offer({QStringLiteral("body"), QStringLiteral("body-markup")});
    ASSERT_TRUE(shown);
    EXPECT_TRUE(notifier.IsAvailable());
    EXPECT_TRUE(
        notifier.Notify(QStringLiteral("Download successful."), QStringLiteral("Q&A <live>\r\nPart 2")));
    // Notify's result doesn't show that the message has been recorded: the service does that on
    // its own thread, so the test waits for the entry.
    ASSERT_TRUE(WaitUntil([&] { return shown->All().size() == 1; }));
    const NotificationService::Shown n = shown->All()[0];
    EXPECT_EQ(n.app, QStringLiteral("Podcasts"));
    EXPECT_EQ(n.summary, QStringLiteral("Download successful."));
    // With body-markup offered, & becomes &amp;, < and > become &lt; and &gt;, and the \r\n
    // becomes a single \n.
    EXPECT_EQ(n.body, QStringLiteral("Q&amp;A &lt;live&gt;\nPart 2"));
}

TEST_F(NotifyTest, AFinishedDownloadNotifiesOnlyWhileTheWindowIsNotActive)
{
    NotificationService* shown = OfferToScreens();
    ASSERT_TRUE(shown);
    server.Http().Get("/ep.mp3", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string(20000, 'a'), "audio/mpeg");
    });
    ASSERT_TRUE(server.Start());
    FeedItem item;
    item.title = QStringLiteral("Q&A: Episode 3");
    item.enclosure.url = server.Url(QStringLiteral("/ep.mp3"));
    item.enclosure.type = QStringLiteral("audio/mpeg");
    item.enclosure.length = 20000;

    ShownDevice device;
    QWidget elsewhere;
    // The active round has to come first: the service's list is never cleared, so the expected
    // counts are 0 and then 1.
    for (const bool active : {true, false}) {
        QApplication::setActiveWindow(active ? static_cast<QWidget*>(&device) : &elsewhere);
        if (!active)
            elsewhere.show();
        ASSERT_EQ(device.isActiveWindow(), active);
        CDownloadFileDlg screen(session);
        screen.SetRequest(active ? QStringLiteral("Seen") : QStringLiteral("Away"), item);
        // Runs once the screen has started: waits for the download to end, delivers the events
        // still queued, then ends the screen so that Run returns. The hook refers to this round's
        // screen, so it is removed before that goes out of scope.
        ui::ScreenFrame::SetStartHookForTest([&](ui::ScreenFrame& s) {
            WaitUntil([&] { return !screen.Download().IsDownloading(); }, 15000);
            QCoreApplication::processEvents();
            s.EndScreen(ui::ID_DONE);
        });
        screen.Run(&device);
        ui::ScreenFrame::SetStartHookForTest(nullptr);
        // Without this, a count of 0 in the active round could just mean that a notification was
        // still on its way.
        RoundTrip();
        EXPECT_EQ(shown->All().size(), active ? 0 : 1) << (active ? "active" : "inactive");
    }
    ASSERT_EQ(shown->All().size(), 1);
    EXPECT_EQ(shown->All()[0].summary, QStringLiteral("Download successful."));
    // This service offers only "body", so the & arrives unescaped. The text is the item's title,
    // not the "Away" passed to SetRequest.
    EXPECT_EQ(shown->All()[0].body, QStringLiteral("Q&A: Episode 3"));
}

TEST_F(NotifyTest, AFinishedUpdateInTheBackgroundSaysHowManyChannelsWereUpdated)
{
    NotificationService* shown = OfferToScreens();
    ASSERT_TRUE(shown);
    server.Http().Get("/ok", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<rss version=\"2.0\"><channel><title>Fine</title><item><title>One</title></item>"
                      "</channel></rss>",
            "application/rss+xml");
    });
    server.Http().Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
    ASSERT_TRUE(server.Start());
    // The records own the channels and the list only points at them, so the records have to
    // outlive the screen that is given the list.
    std::vector<std::unique_ptr<Channel>> records;
    std::vector<Channel*> list;
    for (const char* path : {"/ok", "/missing"}) {
        auto entry = std::make_unique<ChannelEntry>();
        // Skips the slash, so "/ok" gives the title "ok".
        entry->title = QString::fromLatin1(path + 1);
        entry->text = entry->title;
        entry->xmlUrl = server.Url(QString::fromLatin1(path));
        entry->kind = EntryKindChannel;
        records.push_back(Channel::ForNewEntry(std::move(entry), session.Settings().GetXmlPath()));
        list.push_back(records.back().get());
    }

    ShownDevice device;
    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    ScopedMessageBoxes boxes;
    CUpdateFeedDlg screen(session);
    screen.SetChannels(list);
    ui::ScreenFrame::SetStartHookForTest([&](ui::ScreenFrame& s) {
        WaitUntil([&] { return screen.Update().IsFinished(); }, 15000);
        // The result isn't checked here: if no notice comes within five seconds, the count after
        // Run fails instead.
        WaitUntil([&] { return shown->All().size() == 1; }, 5000);
        s.EndScreen(ui::ID_DONE);
    });
    screen.Run(&device);
    ui::ScreenFrame::SetStartHookForTest(nullptr);
    RoundTrip();
    ASSERT_EQ(shown->All().size(), 1);
    EXPECT_EQ(shown->All()[0].summary, QStringLiteral("Update Channels"));
    // Of the two channels /ok loads and /missing answers 404, hence 1 of 2 updated and 1 failed.
    EXPECT_EQ(shown->All()[0].body, QStringLiteral("1/2 channel(s) updated, 1 failed."));
}
