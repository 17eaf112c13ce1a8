// SPDX-License-Identifier: MIT
#include "helpers/WaitUntil.h"
#include "screens/subscriptions/CEnterUrlDlg.h"

#include "helpers/LoopbackServer.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "net/CConnectionManager.h"
#include "platform/FileSystem.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "settings/WaitCursor.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/SubscriptionStore.h"
#include "ui/ControlHelpers.h"
#include "ui/ScreenProbe.h"
#include "ui/SoftKeyBar.h"
#include "ui/TextEntryField.h"
#include "ui/TextLabel.h"
#include "util/TextUtil.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace ui;
using platform::Strings;

namespace {

// Types and pastes addresses into the subscribe screen and checks its keys, its messages and the
// channel it hands back. Feeds come from a loopback server whose route picks the answer by path,
// and Rss builds those answers from a title. Submit enters an address, presses Done and waits for
// the fetch to end, while the cancel tests hold the fetch open on a stalling path instead. A
// finished screen only offers the new channel; the caller has to add it to the subscriptions.
std::string Rss(const char* title)
{
    return std::string("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>") + title
        + "</title><link>http://127.0.0.1/site</link><item><title>One</title></item></channel></rss>";
}

class EnterUrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        session.Subscriptions().LoadTree(QString());
        session.Connections().OnReachabilityChanged(Reachability::Online);
        // A path not named below gets the feed "Plain". The titles "News: daily" and "News? daily"
        // differ only in a character that file names cannot hold, which the SameFileName case
        // relies on.
        server.Http().Get(R"(/feeds/.*)", [this](const httplib::Request& q, httplib::Response& r) {
            if (q.path == "/feeds/colon")
                r.set_content(Rss("News: daily"), "text/xml");
            else if (q.path == "/feeds/question")
                r.set_content(Rss("News? daily"), "text/xml");
            else if (q.path == "/feeds/html")
                r.set_content("<html><body>no feed</body></html>", "text/html");
            else if (q.path == "/feeds/missing")
                r.status = 404;
            else if (q.path == "/feeds/stall") {
                // Counted before the stall, so that a test can wait for the moment when the
                // request has arrived and has no answer yet.
                ++stalled;
                server.Stall(15000);
                r.set_content(Rss("Late"), "text/xml");
            } else
                r.set_content(Rss("Plain"), "text/xml");
        });
        ASSERT_TRUE(server.Start());
    }

    bool Key(int index) const
    {
        return device.VisibleMenuBar() && device.VisibleMenuBar()->IsKeyEnabled(index);
    }
    QString Url(const char* path) const { return server.Url(QString::fromLatin1(path)); }
    // The feed is first fetched into a temporary file; it must be gone after success, refusal and
    // cancel alike.
    bool TempFileLeft()
    {
        return platform::FileSystem::Exists(TempFeedCachePath(session.Settings().GetXmlPath()));
    }

    /// Types the address and presses Done, then waits until the screen is
    /// idle again or has ended.
    static void Submit(CEnterUrlDlg& screen, const QString& url, ShownDevice& device)
    {
        screen.Edit()->setText(url);
        device.PressSoftKey(0);
        QCoreApplication::processEvents();
        // An address refused without a fetch leaves the subscription idle, so the wait ends at
        // once. After a fetch it ends when the screen is ready for another try or has closed.
        WaitUntil([&] { return !screen.Subscription().IsBusy() || screen.Result() == ID_DONE; });
    }

    TempDevice temp;
    TestSession session {temp};
    LoopbackServer server;
    // Raised on the server's thread and read by the test, hence atomic.
    std::atomic<int> stalled {0};
    ShownDevice device;
};

} // namespace

TEST_F(EnterUrlTest, DoneNeedsMoreThanSevenCharactersTrimmedWhileTyping)
{
    CEnterUrlDlg screen(session);
    QString title;
    QString label;
    QString initial;
    QList<bool> done;
    ScopedStartHook hook([&](ScreenFrame& s) {
        title = device.ShownTitle();
        label = screen.Label()->Text();
        initial = screen.Edit()->text();
        EXPECT_TRUE(screen.Edit()->hasFocus());
        done << Key(0);
        // The prefix starts out selected; without End the typed letter would replace it.
        QTest::keyClick(screen.Edit(), Qt::Key_End); // keep the prefix
        QTest::keyClicks(screen.Edit(), QStringLiteral("a"));
        done << Key(0);
        QTest::keyClick(screen.Edit(), Qt::Key_Backspace);
        QTest::keyClicks(screen.Edit(), QStringLiteral("   "));
        done << Key(0); // "http://   " trims to seven characters
        // Moving the focus to the screen itself takes it from the field. The text is then measured
        // with its blanks: seven characters and three blanks make ten, so Done is enabled.
        s.setFocus(Qt::OtherFocusReason);
        done << Key(0); // leaving the field counts the blanks
        EXPECT_TRUE(Key(1));
        s.EndScreen(ID_CANCEL_KEY);
    });
    EXPECT_EQ(screen.Run(&device), ID_CANCEL_KEY);
    EXPECT_EQ(title, QStringLiteral("Enter URL"));
    EXPECT_EQ(label, QStringLiteral("Enter channel's URL:"));
    EXPECT_EQ(initial, QStringLiteral("http://"));
    // In order: prefix only, one letter added, blanks while typing, blanks after leaving the
    // field.
    EXPECT_EQ(done, (QList<bool> {false, true, false, true}));
    EXPECT_EQ(screen.Edit()->maxLength(), 256);
}

TEST_F(EnterUrlTest, ThePrefixIsSelectedSoThatTypingOrPastingAnAddressReplacesIt)
{
    CEnterUrlDlg screen(session);
    QString selected;
    QString typed;
    QString pastedBehind;
    ScopedStartHook hook([&](ScreenFrame& s) {
        selected = screen.Edit()->selectedText();
        QTest::keyClicks(screen.Edit(), QStringLiteral("https://h/x"));
        typed = screen.Edit()->text();
        // Pasted behind the prefix, cursor at the end: the paste is the address.
        screen.Edit()->setText(QStringLiteral("http://"));
        QTest::keyClick(screen.Edit(), Qt::Key_End);
        QGuiApplication::clipboard()->setText(QStringLiteral("https://127.0.0.1/feed"));
        QTest::keyClick(screen.Edit(), Qt::Key_V, Qt::ControlModifier);
        pastedBehind = screen.Edit()->text();
        s.EndScreen(ID_CANCEL_KEY);
    });
    screen.Run(&device);
    EXPECT_EQ(selected, QStringLiteral("http://"));
    EXPECT_EQ(typed, QStringLiteral("https://h/x"));
    EXPECT_EQ(pastedBehind, QStringLiteral("https://127.0.0.1/feed"));
}

TEST(EnterUrlText, ADoubledSchemeIsTakenAsThePastedAddress)
{
    const std::pair<const char*, const char*> cases[]
        = {{"http://http://h/feed", "http://h/feed"}, {"HTTP://https://h/feed", "https://h/feed"},
            {"http://feed://h/x", "feed://h/x"}, {"http://h:8080/x", "http://h:8080/x"},
            {"http://", "http://"}, {"https://http://h", "https://http://h"}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(
            CEnterUrlDlg::WithoutDoubledScheme(QString::fromLatin1(text)), QString::fromLatin1(expected))
            << text;
}

// The typed address carries blanks at both ends, a scheme in capitals and a doubled slash, so the
// stored address shows the clean-up as well.
TEST_F(EnterUrlTest, SubscribesAndClosesWithTheNewChannel)
{
    CEnterUrlDlg screen(session);
    ScopedMessageBoxes boxes;
    const QString typed = QStringLiteral("  HTTP://127.0.0.1:%1/feeds//plain  ").arg(server.Port());
    ScopedStartHook hook([&](ScreenFrame&) { Submit(screen, typed, device); });
    EXPECT_EQ(screen.Run(&device), ID_DONE);
    EXPECT_TRUE(boxes.boxes.isEmpty());
    // Has to stop the test on failure, because front() on an empty list is undefined.
    ASSERT_EQ(screen.NewChannels().size(), 1u);
    const Channel& c = *screen.NewChannels().front();
    EXPECT_EQ(c.entry->title, QStringLiteral("Plain"));
    // Trimmed, the doubled slash folded, the scheme in lower case.
    EXPECT_EQ(c.entry->xmlUrl, QStringLiteral("http://127.0.0.1:%1/feeds/plain").arg(server.Port()));
    // The feed now lies at the channel's own cache path, and the temporary file is gone.
    EXPECT_TRUE(platform::FileSystem::IsFile(c.CachePath()));
    EXPECT_FALSE(TempFileLeft());
    // Each wait cursor that was shown has been taken back; one left over would keep the count
    // above zero.
    EXPECT_EQ(WaitCursor::Count(), 0);
    // Nothing reaches the subscriptions until the caller adds it.
    EXPECT_TRUE(session.Subscriptions().Channels().empty());
}

// One address that the screen must turn down, with the box it shows. Either path or typed is set,
// never both.
struct Refusal {
    const char* name;
    const char* path; ///< nullptr: the address below is typed as is
    const char* typed;
    int message; ///< 21142 and 31300 are filled with the address
    // Whether the refusal comes only after a request to the server; false means that the address
    // alone was enough.
    bool downloads;
    const char* cause = nullptr; ///< the line after the program's text, if any
};

class EnterUrlRefusal : public EnterUrlTest, public ::testing::WithParamInterface<Refusal> { };

// Each case starts with one channel subscribed, so that the duplicates have something to clash
// with. The screen must show one error box, keep both keys usable and leave the subscriptions as
// they were.
TEST_P(EnterUrlRefusal, ShowsTheErrorAndStaysForAnotherTry)
{
    const Refusal& c = GetParam();
    {
        // "News: daily" is subscribed already.
        CEnterUrlDlg first(session);
        ScopedStartHook hook([&](ScreenFrame&) { Submit(first, Url("/feeds/colon"), device); });
        ASSERT_EQ(first.Run(&device), ID_DONE);
        std::unique_ptr<Channel> record = std::move(first.NewChannels().front());
        // The move leaves an empty pointer in the list; clearing removes it before the screen goes
        // away.
        first.NewChannels().clear();
        ASSERT_TRUE(session.Subscriptions().AddChannel(record));
    }
    // Taken after the first subscription, whose own fetch must not count for the case.
    const int hitsBefore = server.Hits();
    const QString url = c.path ? Url(c.path) : QString::fromLatin1(c.typed);
    ScopedMessageBoxes boxes;
    CEnterUrlDlg screen(session);
    bool doneAfter = false;
    bool cancelAfter = false;
    ScopedStartHook hook([&](ScreenFrame& s) {
        Submit(screen, url, device);
        doneAfter = Key(0);
        cancelAfter = Key(1);
        // After a refusal the screen is still open, and Cancel closes it. Had it succeeded, it
        // would have ended with ID_DONE and the check after Run would fail.
        if (s.Result() != ID_DONE)
            device.PressSoftKey(1);
        QCoreApplication::processEvents();
    });
    EXPECT_EQ(screen.Run(&device), ID_CANCEL_KEY);
    ASSERT_EQ(boxes.boxes.size(), 1);
    // Two of the texts have a place for the address; the others are compared as they stand.
    QString expected = c.message == 21142 || c.message == 31300 ? FormatText(Strings::Get(c.message), {url})
                                                                : Strings::Get(c.message);
    if (c.cause)
        expected += QStringLiteral("\r\n") + QLatin1String(c.cause);
    EXPECT_EQ(boxes.boxes[0].text, expected);
    EXPECT_TRUE(boxes.boxes[0].style & MB_ICONERROR);
    EXPECT_EQ(server.Hits() > hitsBefore, c.downloads);
    EXPECT_TRUE(doneAfter);
    EXPECT_TRUE(cancelAfter);
    EXPECT_TRUE(screen.NewChannels().empty());
    // Still only the channel added at the start.
    EXPECT_EQ(session.Subscriptions().Channels().size(), 1u);
    EXPECT_FALSE(TempFileLeft());
    EXPECT_EQ(WaitCursor::Count(), 0);
}

// SameUrl is refused without a request, since the address is already known. SameFileName needs the
// download first, because the title that clashes stands in the feed.
INSTANTIATE_TEST_SUITE_P(Cases, EnterUrlRefusal,
    ::testing::Values(Refusal {"OtherScheme", nullptr, "ftp://127.0.0.1/feed.xml", 21142, false},
        Refusal {"SameUrl", "/feeds/colon", nullptr, 21092, false},
        Refusal {"SameFileName", "/feeds/question", nullptr, 21092, true},
        Refusal {"NotFound", "/feeds/missing", nullptr, 31300, true, "The server answered 404 Not Found"},
        Refusal {"HtmlPage", "/feeds/html", nullptr, 21142, true, "The page is HTML, not a feed"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The first Cancel only aborts the fetch and leaves the screen open; the second closes it. Neither
// shows a box.
TEST_F(EnterUrlTest, CancelDuringTheDownloadIsSilentAndASecondCancelCloses)
{
    ScopedMessageBoxes boxes;
    CEnterUrlDlg screen(session);
    // These start with the opposite of what is expected, so a hook that stops early fails the
    // checks.
    bool doneWhileBusy = true;
    bool keysWhileCancelling = true;
    bool keysAfter = false;
    int resultAfterFirstCancel = 0;
    ScopedStartHook hook([&](ScreenFrame& s) {
        screen.Edit()->setText(Url("/feeds/stall"));
        device.PressSoftKey(0);
        // Waits until the server holds the request, so that Cancel meets a fetch that is really
        // under way.
        ASSERT_TRUE(WaitUntil([&] { return stalled > 0; }));
        doneWhileBusy = Key(0);
        // Sent, so that the aborted download's end cannot slip in before the check.
        s.Dispatch(platform::WM_COMMAND, ID_CANCEL_KEY, 0);
        // Until the aborted fetch has ended, both keys are off, so neither a new Done nor a second
        // Cancel can come in between.
        keysWhileCancelling = Key(0) || Key(1);
        WaitUntil([&] { return !screen.Subscription().IsBusy(); });
        keysAfter = Key(0) && Key(1);
        resultAfterFirstCancel = s.Result();
        device.PressSoftKey(1);
        QCoreApplication::processEvents();
    });
    EXPECT_EQ(screen.Run(&device), ID_CANCEL_KEY);
    EXPECT_FALSE(doneWhileBusy);
    EXPECT_FALSE(keysWhileCancelling);
    EXPECT_TRUE(keysAfter);
    EXPECT_EQ(resultAfterFirstCancel, -1); // still open after the first Cancel
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_FALSE(TempFileLeft());
    EXPECT_EQ(WaitCursor::Count(), 0);
}

TEST_F(EnterUrlTest, TabStaysInTheScreenAndReturnInTheFieldIsDoneWithAFetchShownUnderWay)
{
    ScopedMessageBoxes boxes;
    CEnterUrlDlg screen(session);
    // A focusable control of the screen underneath, where Tab used to go.
    QPushButton under(device.ScreenArea());
    // Strong focus lets Tab reach the button, so focus leaving the screen would land on it.
    under.setFocusPolicy(Qt::StrongFocus);
    under.show();
    bool focusAfterTab = false;
    QString typedAfterTab;
    bool fetchedOnShortReturn = true;
    QString labelWhileBusy;
    int waitWhileBusy = 0;
    QString labelAfter;
    ScopedStartHook hook([&](ScreenFrame& s) {
        // Six characters; the slash typed after the two Tabs makes seven, one short of what Done
        // needs.
        screen.Edit()->setText(QStringLiteral("http:/"));
        QTest::keyClick(screen.Edit(), Qt::Key_Tab);
        // Goes to whatever has the focus after Tab, as a key press by the user would, and must
        // lead back to the field.
        QTest::keyClick(ControlHelpers::FocusWidget(), Qt::Key_Backtab);
        QCoreApplication::processEvents();
        focusAfterTab = screen.Edit()->hasFocus();
        QTest::keyClicks(ControlHelpers::FocusWidget(), QStringLiteral("/"));
        typedAfterTab = screen.Edit()->text();
        // Return has to obey the same limit as the Done key: with seven characters no fetch may
        // start.
        QTest::keyClick(screen.Edit(), Qt::Key_Return); // seven characters: no Done
        QCoreApplication::processEvents();
        fetchedOnShortReturn = screen.Subscription().IsBusy() || stalled > 0;
        screen.Edit()->setText(Url("/feeds/stall"));
        QTest::keyClick(screen.Edit(), Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return stalled > 0; }));
        // Read while the server stalls, so the text and the wait cursor belong to the running
        // fetch.
        labelWhileBusy = screen.Label()->Text();
        waitWhileBusy = WaitCursor::Count();
        s.Dispatch(platform::WM_COMMAND, ID_CANCEL_KEY, 0);
        WaitUntil([&] { return !screen.Subscription().IsBusy(); });
        // Once the abort is complete, the label must ask for an address again.
        labelAfter = screen.Label()->Text();
        s.EndScreen(ID_CANCEL_KEY);
    });
    EXPECT_EQ(screen.Run(&device), ID_CANCEL_KEY);
    EXPECT_TRUE(focusAfterTab);
    EXPECT_FALSE(under.hasFocus());
    EXPECT_EQ(typedAfterTab, QStringLiteral("http://"));
    EXPECT_FALSE(fetchedOnShortReturn);
    EXPECT_EQ(labelWhileBusy, Strings::Get(int(platform::StringId::FetchingFeed)));
    EXPECT_GT(waitWhileBusy, 0);
    EXPECT_EQ(labelAfter, QStringLiteral("Enter channel's URL:"));
    EXPECT_TRUE(boxes.boxes.isEmpty());
}
