// SPDX-License-Identifier: MIT
// Links handed to the running program: over the real single-instance socket
// into the real frame, view and screens, and on to a subscription from a
// feed served on loopback.
#include "AppFixture.h"
#include "helpers/LoopbackServer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/WaitUntil.h"

#include "net/CConnectionManager.h"
#include "platform/Device.h"
#include "platform/SingleInstance.h"
#include "screens/frame/CAboutDlg.h"
#include "screens/subscriptions/CChannelListDlg.h"
#include "screens/subscriptions/CEnterUrlDlg.h"
#include "settings/CSettings.h"
#include "subscriptions/Channel.h"
#include "subscriptions/ChannelEntry.h"
#include "ui/MessageBox.h"
#include "ui/TextEntryField.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <thread>

#include <sys/stat.h>

using namespace ui;

namespace {

class OpenLink : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        // No seed channels: the subscription file is there, and empty.
        ASSERT_TRUE(session.Settings().Load());
        const QString subscriptions = session.Settings().GetSubscriptionFilePath();
        session.Settings().Save();
        device.WriteFile(subscriptions, "<?xml version=\"1.0\"?><opml version=\"1.0\"><head/><body/></opml>");
    }
    std::unique_ptr<CMainFrame> StartProgram()
    {
        auto frame = std::make_unique<CMainFrame>(session, lock.get());
        if (!frame->Create())
            return nullptr;
        session.Connections().OnReachabilityChanged(Reachability::Online);
        frame->show();
        QApplication::processEvents();
        return frame;
    }

    static QString EditText(ScreenFrame& s) { return static_cast<CEnterUrlDlg&>(s).Edit()->text(); }

    QTemporaryDir runtime;
    ScopedEnv runtimeEnv {"XDG_RUNTIME_DIR", runtime.path().toUtf8()};
    /// This test's first instance.
    std::unique_ptr<platform::SingleInstance> lock;
};

} // namespace

TEST_F(OpenLink, ALinkFromALaterStartOpensEnterUrlOverTheChannelListAndDoneSubscribes)
{
    LoopbackServer server;
    server.Http().Get("/show.rss", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<rss version=\"2.0\"><channel><title>Show</title><item><title>One</title></item>"
                      "</channel></rss>",
            "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(CMainFrame::ActivatePreviousInstance(lock, QString()), 0);
    std::unique_ptr<CMainFrame> frame = StartProgram();
    ASSERT_TRUE(frame);

    ScopedMessageBoxes boxes;
    bool listBelow = false;
    QString shown;
    bool done = false;
    bool opmlPhase = false;
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (qobject_cast<CChannelListDlg*>(&s) && opmlPhase) {
            // The import of the file handed over reports, then back to the main view.
            QTimer::singleShot(0, [&] {
                WaitUntil([&] { return boxes.boxes.size() == 2; });
                s.EndScreen(ID_MAIN);
            });
        } else if (qobject_cast<CChannelListDlg*>(&s)) {
            listBelow = frame->ScreenCount() == 1;
        } else if (qobject_cast<CEnterUrlDlg*>(&s)) {
            shown = EditText(s);
            listBelow = listBelow && frame->ScreenCount() == 2;
            frame->PressSoftKey(0); // Done
            WaitUntil([&] { return s.Result() == ID_DONE; });
            if (s.Result() != ID_DONE)
                s.EndScreen(ID_CANCEL_KEY);
            // Back in the channel list, to the main view.
            QTimer::singleShot(0, [&] {
                if (auto* list = qobject_cast<ScreenFrame*>(frame->TopScreen()))
                    list->EndScreen(ID_MAIN);
                done = true;
            });
        }
    });

    // What a browser's click starts: podcasts feed://127.0.0.1:PORT/show.rss.
    const QString link = QStringLiteral("feed://127.0.0.1:%1/show.rss").arg(server.Port());
    std::atomic<int> sent {-1};
    std::thread second([&] {
        platform::SingleInstance other(QStringLiteral("Podcasts"), platform::Device::Root());
        sent = int(other.Send(FeedLink::FromArgument(link, QDir::currentPath()).ToRequest(), true));
    });
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    second.join();

    EXPECT_EQ(sent, int(platform::SingleInstance::SendResult::Sent));
    EXPECT_EQ(shown, server.Url(QStringLiteral("/show.rss")));
    EXPECT_TRUE(listBelow);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("\"Show\" added."));
    ASSERT_EQ(session.Subscriptions().Channels().size(), 1u);
    EXPECT_EQ(
        session.Subscriptions().Channels().front()->entry->xmlUrl, server.Url(QStringLiteral("/show.rss")));
    EXPECT_EQ(frame->ScreenCount(), 0);

    // An OPML file is imported over the channel list, without the chooser,
    // and is no longer pending; what is no link is refused.
    QTemporaryDir files;
    const QString opml = files.path() + QStringLiteral("/list.opml");
    {
        QFile f(opml);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?><opml version=\"1.0\"><head/><body>"
                "<outline text=\"Other\" type=\"rss\" xmlUrl=\"http://127.0.0.1:1/other.rss\"/>"
                "</body></opml>");
    }
    opmlPhase = true;
    EXPECT_TRUE(frame->OnInstanceRequest(FeedLink {FeedLink::Kind::OpmlFile, opml}.ToRequest()));
    ASSERT_TRUE(WaitUntil([&] { return boxes.boxes.size() == 2 && frame->ScreenCount() == 0; }));
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("\"1\" channel(s) added."));
    EXPECT_TRUE(frame->View().PendingOpmlFile().isEmpty());
    EXPECT_EQ(session.Subscriptions().Channels().size(), 2u);
    EXPECT_FALSE(frame->OnInstanceRequest("open-url javascript%3Aalert(1)"));
    EXPECT_FALSE(frame->OnInstanceRequest("something else"));
    EXPECT_EQ(CloseAndRun(*frame), 0);
}

TEST_F(OpenLink, ALinkGoesToTheScreenInFrontThatCanTakeItOrWaitsForOne)
{
    std::unique_ptr<CMainFrame> frame = StartProgram();
    ASSERT_TRUE(frame);
    ScopedMessageBoxes boxes;
    const auto link = [](const char* url) {
        return FeedLink {FeedLink::Kind::FeedUrl, QString::fromLatin1(url)};
    };

    int enterUrlRuns = 0;
    bool openedUnderAbout = false;
    QStringList texts;
    bool done = false;
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (qobject_cast<CAboutDlg*>(&s)) {
            // A screen that has no use for a link: it waits until the screen is gone.
            frame->OpenLink(link("http://host/a"));
            WaitUntil([&] { return enterUrlRuns > 0; }, 700);
            openedUnderAbout = enterUrlRuns > 0;
            s.EndScreen(IDOK);
        } else if (qobject_cast<CEnterUrlDlg*>(&s)) {
            ++enterUrlRuns;
            texts << EditText(s);
            if (enterUrlRuns == 1) {
                // The Enter URL screen in front takes the next link itself.
                frame->OpenLink(link("https://host/b"));
                WaitUntil([&] { return EditText(s) != texts.last(); });
                texts << EditText(s);
                s.EndScreen(ID_CANCEL_KEY);
                // Then the channel list in front opens the screen for the one after.
                QTimer::singleShot(0, [&] { frame->OpenLink(link("http://host/c")); });
            } else {
                s.EndScreen(ID_CANCEL_KEY);
                QTimer::singleShot(0, [&] {
                    if (auto* list = qobject_cast<ScreenFrame*>(frame->TopScreen()))
                        list->EndScreen(ID_MAIN);
                    done = true;
                });
            }
        }
    });
    platform::Messages::Post(frame->Handle(), platform::WM_COMMAND, platform::WPARAM(ID_APP_ABOUT), 0);
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    EXPECT_FALSE(openedUnderAbout);
    EXPECT_EQ(texts, (QStringList {"http://host/a", "https://host/b", "http://host/c"}));
    EXPECT_TRUE(boxes.boxes.isEmpty());

    // An address longer than the entry field holds would be cut into another one.
    const QString tooLong
        = QStringLiteral("http://host/") + QString(UrlSubscription::kMaxUrlLength, QLatin1Char('x'));
    frame->OpenLink(FeedLink {FeedLink::Kind::FeedUrl, tooLong});
    ASSERT_TRUE(WaitUntil([&] { return !boxes.boxes.isEmpty(); }));
    EXPECT_EQ(boxes.boxes[0].text, ui::MessageBox::ShortenText(UrlSubscription::UnsupportedUrlText(tooLong)));
    EXPECT_EQ(enterUrlRuns, 2);
    EXPECT_EQ(CloseAndRun(*frame), 0);
}
