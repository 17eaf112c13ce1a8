// SPDX-License-Identifier: MIT
// The first whole road through the program: the real main frame, main view
// and screens, on a device of their own, against feeds served on loopback.
#include "AppFixture.h"
#include "helpers/WaitUntil.h"

#include "helpers/LoopbackServer.h"
#include "net/CConnectionManager.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "screens/frame/PictureButton.h"
#include "screens/subscriptions/CChannelListDlg.h"
#include "screens/subscriptions/CEnterUrlDlg.h"
#include "screens/update/CUpdateFeedDlg.h"
#include "settings/CSettings.h"
#include "subscriptions/ChannelFileName.h"
#include "ui/ListViewControl.h"
#include "ui/MessageBox.h"
#include "ui/SoftKeyBar.h"
#include "ui/TextEntryField.h"
#include "ui/TextLabel.h"
#include "util/TextUtil.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <map>

using namespace ui;
using platform::FileSystem;
using platform::Strings;

namespace {

// Plays a user of the whole program against a loopback server: subscribing, updating, cancelling,
// deleting, marking and starting again from what was saved. The test sets for each path how the
// server answers; the server's handler looks that up on another thread, so a mutex guards the map.
// Screens run nested inside the command that opens them, and a start hook acts in each and notes
// what it shows. Feed has to stay the first of these values, because a path missing from the map
// gets the zero value.
enum class Answer { Feed, NewFeed, Missing, Html, Stall };

// The same title and count give the same bytes, so a cache file can be compared with a fresh call.
// The count tells the answers apart: 2 for Feed, 5 for NewFeed, 1 for Stall.
std::string Rss(const std::string& title, int items)
{
    std::string body = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title
        + "</title><link>http://127.0.0.1/site</link><description>About " + title + "</description>";
    for (int i = 0; i < items; ++i)
        body += "<item><title>Episode " + std::to_string(i) + "</title></item>";
    return body + "</channel></rss>";
}

QString Text(int id, std::initializer_list<QString> args) { return FormatText(Strings::Get(id), args); }

class SubscribeAndUpdate : public AppTest {
protected:
    // The answers are filled in before the server starts, so no request can find them half done.
    // The empty subscription file is written last, because its path comes from the loaded
    // settings.
    void SetUp() override
    {
        AppTest::SetUp();
        for (const auto& [path, title] : kFeeds)
            answers[path] = Answer::Feed;
        // A path outside kFeeds, such as /feeds/alpha-copy, is served too, with the title "Alpha?
        // news".
        server.Http().Get(R"(/feeds/.*)", [this](const httplib::Request& q, httplib::Response& r) {
            Answer answer = Answer::Feed;
            {
                // The lock covers the lookup alone. Held through the switch, it would keep Set
                // waiting for as long as a stalled request lasts.
                QMutexLocker lock(&mutex);
                answer = answers[q.path];
            }
            const std::string title = kFeeds.count(q.path) ? kFeeds.at(q.path) : "Alpha? news";
            switch (answer) {
            case Answer::Feed:
                r.set_content(Rss(title, 2), "application/rss+xml");
                break;
            case Answer::NewFeed:
                r.set_content(Rss(title, 5), "application/rss+xml");
                break;
            case Answer::Missing:
                r.status = 404;
                break;
            case Answer::Html:
                r.set_content("<html><body>Moved</body></html>", "text/html");
                break;
            case Answer::Stall:
                // Counted before the wait, so the test can tell that the request has arrived and
                // is being held.
                ++stalled;
                server.Stall(15000);
                r.set_content(Rss(title, 1), "application/rss+xml");
                break;
            }
        });
        ASSERT_TRUE(server.Start());
        // A device whose subscription file is there, and empty: no seed channels.
        ASSERT_TRUE(session.Settings().Load());
        subscriptions = session.Settings().GetSubscriptionFilePath();
        cache = session.Settings().GetXmlPath();
        session.Settings().Save();
        device.WriteFile(subscriptions, "<?xml version=\"1.0\"?><opml version=\"1.0\"><head/><body/></opml>");
    }
    void TearDown() override
    {
        SoftKeyBar::SetPopupHookForTest(nullptr);
        // The hook captures locals of the test body; clearing it here works even when a failed
        // ASSERT has left the body early.
        MessageBox::SetHookForTest(nullptr);
        AppTest::TearDown();
    }

    void Set(const std::string& path, Answer answer)
    {
        QMutexLocker lock(&mutex);
        answers[path] = answer;
    }
    QString Url(const char* path) const { return server.Url(QString::fromLatin1(path)); }

    // Gives null when Create fails, which the caller has to check. The test calls it a second time
    // on the same session, after the first frame is gone, to start the program again.
    std::unique_ptr<CMainFrame> StartProgram()
    {
        auto frame = std::make_unique<CMainFrame>(session);
        if (!frame->Create())
            return nullptr;
        session.Connections().OnReachabilityChanged(Reachability::Online);
        frame->show();
        frame->activateWindow();
        QApplication::setActiveWindow(frame.get());
        QApplication::processEvents();
        return frame;
    }

    /// Done, pressed on the soft-key bar; the screen is ended anyway when the
    /// key did nothing, so that a fault cannot hang the test.
    static void PressDone(CMainFrame& frame, ScreenFrame& screen)
    {
        frame.PressSoftKey(0);
        WaitUntil([&] { return screen.Result() == ID_DONE; }, 2000);
        if (screen.Result() != ID_DONE)
            screen.EndScreen(-2);
    }

    /// "Enter URL": types the address, presses Done, and when the screen
    /// stays (a refusal) leaves it with Cancel.
    static void EnterUrl(CMainFrame& frame, CEnterUrlDlg& screen, const QString& url)
    {
        screen.Edit()->clear();
        QTest::keyClicks(screen.Edit(), url);
        frame.PressSoftKey(0);
        QCoreApplication::processEvents();
        // The wait ends when the subscription has finished, well or not, or when Done has ended
        // the screen. A refusal leaves the screen open with another result, and it is then
        // cancelled so that the command that opened it returns.
        WaitUntil([&] { return !screen.Subscription().IsBusy() || screen.Result() == ID_DONE; });
        if (screen.Result() != ID_DONE) {
            frame.PressSoftKey(1);
            QCoreApplication::processEvents();
        }
    }

    static QStringList Rows(const ListViewControl& list)
    {
        QStringList rows;
        for (int i = 0; i < list.RowCount(); ++i)
            rows << list.RowText(i);
        return rows;
    }

    QString CacheFile(const QString& fileName) const { return cache + QLatin1Char('\\') + fileName + ".xml"; }

    const std::map<std::string, std::string> kFeeds {{"/feeds/alpha", "Alpha: news"},
        {"/feeds/bravo", "Bravo"}, {"/feeds/charlie", "Charlie"}, {"/feeds/delta", "Delta"},
        {"/feeds/echo", "Echo"}};
    QMutex mutex;
    std::map<std::string, Answer> answers;
    std::atomic<int> stalled {0};
    // Members are destroyed in reverse order, so the server goes before the mutex, the answers and
    // the counter that its handler uses. Keep it below them.
    LoopbackServer server;
    QString subscriptions;
    QString cache;
};

} // namespace

// One story in four steps, each starting from what the last one left on the device. The lists
// boxes and closingTexts run on through the steps, so their sizes and indexes count from the
// beginning.
TEST_F(SubscribeAndUpdate, SubscribeUpdateCancelDeleteMarkThenStartAgain)
{
    std::unique_ptr<CMainFrame> frame = StartProgram();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(session.Subscriptions().Channels().empty());

    QStringList boxes;
    // The low four bits of the style name the buttons and higher ones the icon, so the mask finds
    // a yes/no question whatever its icon. Questions get Yes, other boxes OK, and each text is
    // kept.
    MessageBox::SetHookForTest([&](const QString& text, const QString& caption, unsigned style) {
        EXPECT_EQ(caption, QStringLiteral("Podcasts"));
        boxes << text;
        return (style & 0xF) == MB_YESNO ? IDYES : IDOK;
    });

    // What each screen does once it has started, in the order they open.
    QStringList urls;
    int hitsBeforeSameUrl = -1;
    int hitsAfterSameUrl = -1;
    QStringList closingTexts;
    bool cancelDuringStall = false;
    std::function<void(CChannelListDlg&)> onChannelList;
    // The hook is called again while an earlier call is still running: onChannelList dispatches a
    // command, which runs the next screen inside the list's own call. A failed ASSERT in here
    // leaves the hook, not the test.
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (auto* enterUrl = dynamic_cast<CEnterUrlDlg*>(&s)) {
            ASSERT_FALSE(urls.isEmpty());
            const QString url = urls.takeFirst();
            // The first address comes twice. The first time there are no channels yet; the second
            // time there are five, and the server's hits are noted before and after that attempt.
            // The check for a negative value below keeps the seventh address from overwriting
            // them.
            if (url == Url("/feeds/alpha") && session.Subscriptions().Channels().size() == 5)
                hitsBeforeSameUrl = server.Hits();
            EnterUrl(*frame, *enterUrl, url);
            if (hitsBeforeSameUrl >= 0 && hitsAfterSameUrl < 0)
                hitsAfterSameUrl = server.Hits();
        } else if (auto* update = dynamic_cast<CUpdateFeedDlg*>(&s)) {
            if (cancelDuringStall) {
                // Cancel is pressed once the server holds the request, so the update is sure to be
                // in the middle of that channel.
                ASSERT_TRUE(WaitUntil([&] { return stalled > 0; }));
                frame->PressSoftKey(1); // Cancel
            }
            ASSERT_TRUE(WaitUntil([&] { return update->Update().IsFinished(); }));
            closingTexts << update->StatusLabel()->Text();
            PressDone(*frame, s);
        } else if (auto* list = dynamic_cast<CChannelListDlg*>(&s)) {
            onChannelList(*list);
        }
    });

    // 1. "Podcast": subscribe to five feeds by URL, then try the first
    //    address again and a feed whose title differs from the first only
    //    in a character a file name cannot hold.
    QStringList rowsAfterSubscribing;
    QList<int> imagesAfterSubscribing;
    onChannelList = [&](CChannelListDlg& list) {
        urls = {Url("/feeds/alpha"), Url("/feeds/bravo"), Url("/feeds/charlie"), Url("/feeds/delta"),
            Url("/feeds/echo"), Url("/feeds/alpha"), Url("/feeds/alpha-copy")};
        // Each dispatch opens one "Enter URL" screen, whose hook call takes the next address, so
        // the number of turns must equal the number of addresses.
        for (int i = 0; i < 7; ++i)
            list.Dispatch(platform::WM_COMMAND, ui::ID_ENTER_URL, 0);
        rowsAfterSubscribing = Rows(*list.List());
        for (int i = 0; i < list.List()->RowCount(); ++i)
            imagesAfterSubscribing << list.List()->RowImage(i);
        list.Dispatch(platform::WM_COMMAND, ID_MAIN, 0);
    };
    // With the processEvents after it, this click runs the channel list to its end, so
    // onChannelList has to be set before it.
    QTest::mouseClick(frame->View().Button(0), Qt::LeftButton, {}, QPoint(95, 35));
    QApplication::processEvents();
    // Each with its two episodes, new.
    EXPECT_EQ(rowsAfterSubscribing,
        (QStringList {"Alpha: news (2)", "Bravo (2)", "Charlie (2)", "Delta (2)", "Echo (2)"}));
    EXPECT_EQ(imagesAfterSubscribing, (QList<int> {1, 1, 1, 1, 1}));
    ASSERT_EQ(boxes.size(), 7);
    EXPECT_EQ(boxes[0], QStringLiteral("\"Alpha: news\" added."));
    EXPECT_EQ(boxes[4], QStringLiteral("\"Echo\" added."));
    EXPECT_EQ(boxes[5], Strings::Get(21092)); // the same address: refused before any download
    EXPECT_EQ(hitsAfterSameUrl, hitsBeforeSameUrl);
    EXPECT_EQ(boxes[6], Strings::Get(21092)); // "Alpha? news" would share "Alpha_ news.xml"
    EXPECT_EQ(frame->View().FocusIndex(), 0);
    // A file that cannot be read counts as empty text, which fails the comparison with the feed as
    // it was served.
    const QByteArray alphaFirst = FileSystem::ReadAll(CacheFile(QStringLiteral("Alpha_ news"))).value_or("");
    EXPECT_EQ(alphaFirst.toStdString(), Rss("Alpha: news", 2));

    // 2. The frame's update-all command, with one feed gone and one turned
    //    into a web page: three of five, and "updated" since all were asked for.
    Set("/feeds/alpha", Answer::NewFeed);
    Set("/feeds/bravo", Answer::Missing);
    Set("/feeds/delta", Answer::Html);
    // Sent to the frame, not to the channel list. Send returns after the update screen has closed,
    // so its closing text is there to be counted.
    platform::Messages::Send(frame->Handle(), platform::WM_COMMAND, platform::WPARAM(ID_UPDATE_ALL), 0);
    ASSERT_EQ(closingTexts.size(), 1);
    // Every failed channel follows on a line of its own.
    EXPECT_EQ(closingTexts[0],
        Text(21071, {QStringLiteral("3"), QStringLiteral("5")})
            + QStringLiteral(
                "\r\nBravo: The server answered 404 Not Found\r\nDelta: The page is HTML, not a feed"));
    EXPECT_EQ(FileSystem::ReadAll(CacheFile(QStringLiteral("Alpha_ news"))).value_or("").toStdString(),
        Rss("Alpha: news", 5));
    // The failed ones keep what they had.
    EXPECT_EQ(
        FileSystem::ReadAll(CacheFile(QStringLiteral("Bravo"))).value_or("").toStdString(), Rss("Bravo", 2));
    EXPECT_EQ(
        FileSystem::ReadAll(CacheFile(QStringLiteral("Delta"))).value_or("").toStdString(), Rss("Delta", 2));
    EXPECT_FALSE(FileSystem::Exists(TempFeedCachePath(session.Settings().GetXmlPath())));

    // 3. Back in "Podcast": Update All cancelled during the third channel,
    //    delete the middle channel, and Sync Check twice.
    Set("/feeds/bravo", Answer::Feed);
    Set("/feeds/delta", Answer::Feed);
    Set("/feeds/charlie", Answer::Stall);
    cancelDuringStall = true;
    QString selectedAfterDelete;
    QStringList rowsAfterDelete;
    QList<int> syncImages;
    QString titleAfterUpdate;
    onChannelList = [&](CChannelListDlg& list) {
        // The channels are asked in order: Alpha and Bravo are done, Charlie stalls and is
        // cancelled, which makes the two of five checked below.
        list.Dispatch(platform::WM_COMMAND, ID_UPDATE_ALL, 0);
        titleAfterUpdate = frame->ShownTitle();
        // Row 2 is Charlie. With it deleted, the selection stays at row 2, which is now Delta, and
        // both sync checks work on that row: the first gives it image 2, the second image 1 again.
        list.List()->SelectRow(2);
        list.Dispatch(platform::WM_COMMAND, ui::ID_DELETE, 0);
        rowsAfterDelete = Rows(*list.List());
        const int row = list.List()->SelectedRow();
        selectedAfterDelete = list.List()->RowText(row);
        for (int i = 0; i < 2; ++i) {
            list.Dispatch(platform::WM_COMMAND, ui::ID_SYNC_CHECK, 0);
            syncImages << list.List()->RowImage(row);
        }
        list.Dispatch(platform::WM_COMMAND, ID_MAIN, 0);
    };
    QTest::mouseClick(frame->View().Button(0), Qt::LeftButton, {}, QPoint(95, 35));
    QApplication::processEvents();
    ASSERT_EQ(closingTexts.size(), 2);
    EXPECT_EQ(closingTexts[1], Text(21072, {QStringLiteral("2"), QStringLiteral("5")}));
    EXPECT_EQ(titleAfterUpdate, QStringLiteral("Podcast"));
    EXPECT_EQ(boxes[boxes.size() - 2], Strings::Get(21043));
    EXPECT_EQ(boxes.last(), Strings::Get(31700));
    EXPECT_EQ(rowsAfterDelete, (QStringList {"Alpha: news (5)", "Bravo (2)", "Delta (2)", "Echo (2)"}));
    EXPECT_EQ(selectedAfterDelete, QStringLiteral("Delta (2)"));
    EXPECT_EQ(syncImages, (QList<int> {2, 1}));
    EXPECT_FALSE(FileSystem::Exists(CacheFile(QStringLiteral("Charlie"))));
    EXPECT_FALSE(FileSystem::Exists(TempFeedCachePath(session.Settings().GetXmlPath())));

    // 4. Close the program, forget the model, and start it again on the same device.
    EXPECT_EQ(CloseAndRun(*frame), 0);
    frame.reset();
    // The session outlives the frame, so the channels are dropped by hand; those found after the
    // second start must then have been read from the device's files. The frame goes first because
    // it works on this model.
    session.Subscriptions().Reset();
    frame = StartProgram();
    ASSERT_TRUE(frame);
    QStringList titles;
    QStringList urlsAfter;
    for (const auto& channel : session.Subscriptions().Channels()) {
        titles << channel->entry->title;
        urlsAfter << channel->entry->xmlUrl;
        EXPECT_FALSE(channel->syncMark);
        EXPECT_EQ(session.Subscriptions().ChannelStatus(channel.get()), int(ChannelStatusAvailable));
        EXPECT_TRUE(FileSystem::IsFile(channel->CachePath())) << channel->CachePath().toStdString();
    }
    // Charlie, deleted in step 3, must not come back, and the others keep their order.
    EXPECT_EQ(titles, (QStringList {"Alpha: news", "Bravo", "Delta", "Echo"}));
    EXPECT_EQ(urlsAfter,
        (QStringList {Url("/feeds/alpha"), Url("/feeds/bravo"), Url("/feeds/delta"), Url("/feeds/echo")}));
    EXPECT_EQ(FileSystem::ReadAll(CacheFile(QStringLiteral("Alpha_ news"))).value_or("").toStdString(),
        Rss("Alpha: news", 5));
    EXPECT_EQ(CloseAndRun(*frame), 0);
}
