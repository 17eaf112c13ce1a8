// SPDX-License-Identifier: MIT
#include "screens/episodes/CEpisodeListDlg.h"

#include "TestScreens.h"

#include "episodes/EpisodeStateStore.h"
#include "feeds/Feed.h"
#include "feeds/FeedParser.h"
#include "helpers/RecordingPlayer.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "helpers/WaitUntil.h"
#include "platform/Messages.h"
#include "platform/ShellOpen.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "screens/frame/ProgramScreens.h"
#include "screens/shared/ChannelSelection.h"
#include "screens/shared/PropertiesScreen.h"
#include "settings/CSettings.h"
#include "settings/WaitCursor.h"
#include "subscriptions/SubscriptionStore.h"
#include "ui/ControlHelpers.h"
#include "ui/HeaderLabel.h"
#include "ui/ListViewControl.h"
#include "ui/MessageBox.h"
#include "ui/ScreenProbe.h"
#include "ui/SoftKeyBar.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Drives the episode list screen from the outside, through taps, keys, soft keys and window
// messages, and checks its rows, header, channel chooser, menus and result codes. Each test adds
// channels to a temporary session, picks the current one, and hands a lambda to the fixture, which
// calls it once the screen has started. The lambda copies what it sees into locals, since the list
// and header are read while the screen is up, and most expectations follow after the run.
// Downloads are simulated by writing small files below the download root, which changes row
// pictures and menu states.
struct Episode {
    const char* title;
    const char* url;
    const char* type;
    long long length;
};

// Builds the feed by plain concatenation with no escaping, so titles and URLs passed in must
// already be valid XML text. Each item gets the same author, link and description; the description
// carries escaped bold tags, so a reader that strips markup is left with "About it", the text the
// properties test expects.
QByteArray Rss(const QList<Episode>& episodes)
{
    QByteArray body = "<rss version=\"2.0\"><channel><title>Show</title>";
    for (const Episode& e : episodes) {
        body += QByteArray("<item><title>") + e.title + "</title><author>Ann</author><link>http://h/"
            + "</link><description>&lt;b&gt;About&lt;/b&gt; it</description><enclosure url=\"" + e.url
            + "\" type=\"" + e.type + "\" length=\"" + QByteArray::number(e.length) + "\"/></item>";
    }
    return body + "</channel></rss>";
}

// Each entry covers one case of the row text and picture. 12345678 bytes shows as 12.35 MB and
// 2000 as 2 KB, so units step by 1000; a length of 0 still prints as 0B on a media row. The image
// and the URL without an extension get no size and picture 0. Tests address these by index, so new
// entries belong at the end, and the expected row lists grow with them.
const QList<Episode> kEpisodes {
    {"One", "http://h.example/one.mp3", "audio/mpeg", 12345678},
    {"Two", "http://h.example/two.mp4", "video/mp4", 0},
    {"Cover", "http://h.example/cover.jpg", "image/jpeg", 100},
    {"Loud", "http://h.example/loud.MP3", "Audio/MPEG", 2000},
    {"NoDot", "http://h.example/media/stream", "audio/mpeg", 10},
};

// Records a copy of each soft key popup in the order shown, with the enabled states it had at that
// moment. The hook captures this object, so it has to be removed in the destructor before the list
// it appends to is gone.
class ScopedPopups {
public:
    ScopedPopups()
    {
        SoftKeyBar::SetPopupHookForTest([this](MenuItem& popup) {
            shown.append(popup);
            return 0;
        });
    }
    ~ScopedPopups() { SoftKeyBar::SetPopupHookForTest(nullptr); }
    QList<MenuItem> shown;
};

class EpisodeListTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against settings or a
    // subscription tree that did not load.
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        ASSERT_TRUE(model.LoadTree(QString()));
    }

    // An empty episode list passes no feed bytes at all, rather than a feed without items. The
    // empty-channel test relies on that, and the narrow row test uses it to write its own feed to
    // the cache path afterwards.
    Channel* Add(const QString& title, const QList<Episode>& episodes = kEpisodes)
    {
        return session.AddChannel(title, {}, episodes.isEmpty() ? QByteArray() : Rss(episodes));
    }

    static QStringList Rows(const ListViewControl& list)
    {
        QStringList rows;
        for (int i = 0; i < list.RowCount(); ++i)
            rows << list.RowText(i);
        return rows;
    }
    // Picture numbers as the tests here expect them: 5 is audio that is not downloaded and 6 the
    // same once its file exists, 9 and 10 are the same pair for video, and 0 is an entry that is
    // not a media file.
    static QList<int> Pictures(const ListViewControl& list)
    {
        QList<int> pictures;
        for (int i = 0; i < list.RowCount(); ++i)
            pictures << list.RowImage(i);
        return pictures;
    }

    /// Runs the screen with `body` once it has started; it is then closed
    /// unless the body ended it.
    int Run(CEpisodeListDlg& screen, const std::function<void(CEpisodeListDlg&)>& body)
    {
        // The hook fires for other screens started meanwhile too, so it compares addresses and
        // leaves those alone. It is scoped to this call and must stay alive until the screen's run
        // returns.
        ScopedStartHook hook([&](ScreenFrame& s) {
            if (&s != &screen)
                return;
            body(screen);
            // Work the body has posted gets handled before the result is looked at, so a screen
            // that ends itself through the event queue keeps its own code.
            QCoreApplication::processEvents();
            // A result of -1 means that nothing has ended the screen yet. The code -2 differs from
            // the navigation codes under test, so a body that failed to end the screen cannot pass
            // for one that did.
            if (s.Result() == -1)
                s.EndScreen(-2);
        });
        return screen.Run(&device);
    }

    // Sends a press without a release, straight to the header widget. That is enough to open or
    // close the chooser, because the tests look at its visibility right after this call.
    static void TapHeader(CEpisodeListDlg& s)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 5), s.Header()->mapToGlobal(QPointF(30, 5)),
            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(s.Header(), &press);
    }

    // Declaration order matters from here down: the session is built on the temporary device, and
    // the selection, the model reference and the screens are built on the session. Destruction
    // runs in reverse, so nothing outlives what it refers to.
    TempDevice temp;
    TestSession session {temp};
    ChannelSelection current {session.Subscriptions()};
    SubscriptionStore& model = session.Subscriptions();
    ProgramScreens screens {session};
    ShownDevice device;
};

} // namespace

TEST_F(EpisodeListTest, ShowsTheEpisodesWithTheirMediaPicturesAndSizes)
{
    Channel* show = Add(QStringLiteral("Show"));
    // The file is named by the channel title as folder and the episode title plus the extension
    // from its URL: "Show", "Two" and ".mp4". It must exist before the screen fills its rows for
    // the video to get picture 10 instead of 9.
    temp.WriteFile(session.Settings().GetDownloadRoot(QStringLiteral("Show\\Two.mp4")), "video");
    current.Set(show);
    CEpisodeListDlg screen(session, current, screens);
    QStringList rows;
    QList<int> pictures;
    QString header;
    int headerPicture = -1;
    QString title;
    Run(screen, [&](CEpisodeListDlg& s) {
        rows = Rows(*s.List());
        pictures = Pictures(*s.List());
        header = s.Header()->Text();
        headerPicture = s.Header()->ImageIndex();
        title = device.ShownTitle();
        // These are checked inside the body because selection, focus and visibility only mean
        // something while the screen is running.
        EXPECT_EQ(s.List()->SelectedRow(), 0);
        EXPECT_TRUE(s.List()->hasFocus());
        EXPECT_FALSE(s.Chooser()->isVisible());
    });
    // Never shown before: every episode carries the new mark.
    EXPECT_EQ(rows,
        (QStringList {
            "\u25CF One(12.35 MB)", "\u25CF Two(0B)", "\u25CF Cover", "\u25CF Loud(2 KB)", "\u25CF NoDot"}));
    // Audio, downloaded video, an image is no media, capitals are audio, no
    // extension is no media file.
    EXPECT_EQ(pictures, (QList<int> {5, 10, 0, 5, 0}));
    EXPECT_EQ(header, QStringLiteral("Show"));
    // Picture 1 goes with a header naming a channel; without channels the header shows picture 4
    // instead.
    EXPECT_EQ(headerPicture, 1);
    EXPECT_EQ(title, QStringLiteral("Episode List"));
}

// The second number is the smaller of the channel count and four, the most rows the chooser shows
// without scrolling.
struct ChooserCase {
    int channels;
    int visibleRows;
};

class EpisodeListChooser : public EpisodeListTest, public ::testing::WithParamInterface<ChooserCase> { };

TEST_P(EpisodeListChooser, ListsEveryChannelAndShowsAtMostFourRows)
{
    const ChooserCase& c = GetParam();
    // Channel 1 holds a single episode, unlike the others, so the list contents prove that the
    // switch happened and not just the header text.
    for (int i = 0; i < c.channels; ++i)
        Add(QStringLiteral("Channel %1").arg(i), i == 1 ? QList<Episode> {kEpisodes[1]} : kEpisodes);
    current.Set(model.Channels()[0].get());
    CEpisodeListDlg screen(session, current, screens);
    int rows = 0;
    int height = 0;
    int rowHeight = 0;
    QColor background;
    bool shown = false;
    // Starts at the opposite of the expected value, so the test fails if the body never runs.
    bool gestureWhileOpen = true;
    QStringList after;
    QString headerAfter;
    Run(screen, [&](CEpisodeListDlg& s) {
        TapHeader(s);
        shown = s.Chooser()->isVisible();
        gestureWhileOpen = s.GestureFlag();
        rows = s.Chooser()->RowCount();
        height = s.Chooser()->height();
        rowHeight = s.Chooser()->RowHeight();
        background = s.Chooser()->BackgroundColor();
        // The chooser opens on the current channel, which is the first one here.
        EXPECT_EQ(s.Chooser()->SelectedRow(), 0);
        // Picking the second channel shows its episodes.
        s.Chooser()->SelectRow(1);
        // The row rectangle is in the chooser's coordinates while mouse events go to its viewport,
        // so the point has to be mapped before it is used.
        const QPoint at = s.Chooser()->viewport()->mapFrom(s.Chooser(), s.Chooser()->RowRect(1).center());
        QMouseEvent up(QEvent::MouseButtonRelease, at, s.Chooser()->viewport()->mapToGlobal(at),
            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QMouseEvent down(QEvent::MouseButtonPress, at, s.Chooser()->viewport()->mapToGlobal(at),
            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The press has to arrive before the release, although the release event is constructed
        // first above.
        QApplication::sendEvent(s.Chooser()->viewport(), &down);
        QApplication::sendEvent(s.Chooser()->viewport(), &up);
        after = Rows(*s.List());
        headerAfter = s.Header()->Text();
        // Picking a row closes the chooser and turns the gesture flag back on; it was off while
        // the chooser was open.
        EXPECT_FALSE(s.Chooser()->isVisible());
        EXPECT_TRUE(s.GestureFlag());
    });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(gestureWhileOpen);
    EXPECT_EQ(rows, c.channels);
    // The height is whole rows plus 2 pixels. With rows of 20 pixels, two channels give 42 and ten
    // channels give 82, since the count stops at four.
    EXPECT_EQ(height, c.visibleRows * rowHeight + 2);
    EXPECT_EQ(background, QColor(192, 192, 192));
    EXPECT_EQ(after, (QStringList {"\u25CF Two(0B)"}));
    EXPECT_EQ(headerAfter, QStringLiteral("Channel 1"));
    EXPECT_EQ(screen.CurrentChannel(), model.Channels()[1].get());
}

// One count below the limit of four rows and one above it, so both the shrinking and the capped
// height are covered.
INSTANTIATE_TEST_SUITE_P(Counts, EpisodeListChooser,
    ::testing::Values(ChooserCase {2, 2}, ChooserCase {10, 4}),
    [](const ::testing::TestParamInfo<ChooserCase>& info) {
        return std::to_string(info.param.channels) + "Channels";
    });

enum class ChooserKey { ReturnOnTheHeader, SpaceOnTheHeader, F3 };

// Covers the three ways to open the chooser by keyboard. Return and Space need the focus on the
// header first, while F3 is sent to whatever has the focus.
class EpisodeListChooserKeys : public EpisodeListTest, public ::testing::WithParamInterface<ChooserKey> { };

// With an empty channel there is no episode to focus: the keyboard still
// reaches the chooser, and Down and Return in it switch the channel.
TEST_P(EpisodeListChooserKeys, OpenFromTheKeyboardAndSwitchAwayFromAnEmptyChannel)
{
    // The empty channel comes first so that Down in the chooser moves from it to the full one at
    // row 1.
    Add(QStringLiteral("Empty"), {});
    Add(QStringLiteral("Full"));
    current.Set(model.Channels()[0].get());
    CEpisodeListDlg screen(session, current, screens);
    bool headerReached = false;
    bool shown = false;
    QStringList after;
    Run(screen, [&](CEpisodeListDlg& s) {
        if (GetParam() == ChooserKey::F3) {
            // With no episode to focus there may be no focus widget at all, in which case the key
            // goes to the screen itself.
            QTest::keyClick(ControlHelpers::FocusWidget() ? ControlHelpers::FocusWidget() : &s, Qt::Key_F3);
        } else {
            // Tabbing is limited to four steps, so a header that cannot be reached makes the test
            // fail instead of looping forever.
            for (int i = 0; i < 4 && ControlHelpers::FocusWidget() != s.Header(); ++i)
                QTest::keyClick(
                    ControlHelpers::FocusWidget() ? ControlHelpers::FocusWidget() : &s, Qt::Key_Tab);
            headerReached = ControlHelpers::FocusWidget() == s.Header();
            QTest::keyClick(
                s.Header(), GetParam() == ChooserKey::SpaceOnTheHeader ? Qt::Key_Space : Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        shown = s.Chooser()->isVisible();
        // The keys go to the focused widget rather than to the chooser directly. The switch
        // therefore works only if opening the chooser also moved the focus into it.
        QTest::keyClick(ControlHelpers::FocusWidget(), Qt::Key_Down);
        QTest::keyClick(ControlHelpers::FocusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        after = Rows(*s.List());
    });
    // The F3 case never tabs to the header, so the flag stays false there and is not checked.
    if (GetParam() != ChooserKey::F3) {
        EXPECT_TRUE(headerReached);
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(screen.CurrentChannel(), model.Channels()[1].get());
    EXPECT_FALSE(after.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Keys, EpisodeListChooserKeys,
    ::testing::Values(ChooserKey::ReturnOnTheHeader, ChooserKey::SpaceOnTheHeader, ChooserKey::F3),
    [](const ::testing::TestParamInfo<ChooserKey>& info) {
        switch (info.param) {
        case ChooserKey::ReturnOnTheHeader:
            return std::string("ReturnOnTheHeader");
        case ChooserKey::SpaceOnTheHeader:
            return std::string("SpaceOnTheHeader");
        default:
            return std::string("F3");
        }
    });

TEST_F(EpisodeListTest, ATapOnTheHeaderOfAnOpenChooserClosesIt)
{
    Add(QStringLiteral("One"));
    Add(QStringLiteral("Two"));
    current.Set(model.Channels()[0].get());
    CEpisodeListDlg screen(session, current, screens);
    // Holds the visibility after each of the two taps, so the same tap is shown to open the
    // chooser first and close it the second time.
    QList<bool> shown;
    Run(screen, [&](CEpisodeListDlg& s) {
        TapHeader(s);
        shown << s.Chooser()->isVisible();
        TapHeader(s);
        shown << s.Chooser()->isVisible();
    });
    EXPECT_EQ(shown, (QList<bool> {true, false}));
}

TEST_F(EpisodeListTest, RefillKeepsTheSelectionByTextAndTheLastSameTextWins)
{
    // The two "Same" episodes have equal titles and lengths and therefore equal row texts; only
    // their URLs differ. Refilling with row 0 selected searches by text and ends on row 2, while
    // "Other" is unique and stays at row 1.
    Channel* show = Add(QStringLiteral("Show"),
        {{"Same", "http://h/a.mp3", "audio/mpeg", 5}, {"Other", "http://h/b.mp3", "audio/mpeg", 5},
            {"Same", "http://h/c.mp3", "audio/mpeg", 5}});
    current.Set(show);
    CEpisodeListDlg screen(session, current, screens);
    QList<int> selected;
    Run(screen, [&](CEpisodeListDlg& s) {
        selected << s.List()->SelectedRow(); // first row at opening
        s.List()->SelectRow(0);
        s.Fill();
        selected << s.List()->SelectedRow(); // the later "Same"
        s.List()->SelectRow(1);
        s.Fill();
        selected << s.List()->SelectedRow();
        s.List()->SelectRow(-1);
        s.Fill();
        selected << s.List()->SelectedRow(); // nothing before: the first
    });
    EXPECT_EQ(selected, (QList<int> {0, 2, 1, 0}));
}

TEST_F(EpisodeListTest, MenusFollowTheSelectedEpisodeAndWhetherItIsThere)
{
    Channel* show = Add(QStringLiteral("Show"));
    temp.WriteFile(session.Settings().GetDownloadRoot(QStringLiteral("Show\\Two.mp4")), "video");
    current.Set(show);
    CEpisodeListDlg screen(session, current, screens);
    ScopedPopups popups;
    Run(screen, [&](CEpisodeListDlg& s) {
        // The three rows stand for audio without a file, video with its file, and an entry that is
        // no media, giving popups 0 to 2. The context menu adds popup 3 and the last soft key
        // press popup 4.
        for (int row : {0, 1, 2}) {
            s.List()->SelectRow(row);
            device.PressSoftKey(1);
        }
        s.List()->SelectRow(0);
        QContextMenuEvent hold(
            QContextMenuEvent::Mouse, QPoint(20, 20), s.List()->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(s.List()->viewport(), &hold);
        // The downloaded file went away: the menu sees it and the row loses its mark.
        s.List()->SelectRow(1);
        // The settings return a device path, which must be turned into a host path before Qt's
        // file functions can use it.
        QFile::remove(temp.Host(session.Settings().GetDownloadRoot(QStringLiteral("Show\\Two.mp4"))));
        device.PressSoftKey(1);
        // No refill was asked for. Opening the menu checks the file again and also corrects the
        // row, from picture 10 to 9.
        EXPECT_EQ(s.List()->RowImage(1), 9);
    });
    // Fatal on purpose, because the checks below index the list up to 4.
    ASSERT_EQ(popups.shown.size(), 5);
    auto state = [&](int i) {
        QList<bool> on;
        // The lookup result is used without a null check, so each of these commands must be
        // present in the popup even when it is off. The first is on when the file exists and the
        // second when a media file is still to be fetched; for an entry that is no media both are
        // off.
        for (int id : {32823, 32824, 32825, 32820})
            on << popups.shown[i].Find(id)->enabled;
        return on;
    };
    EXPECT_EQ(state(0), (QList<bool> {false, true, true, true})); // audio, not there
    EXPECT_EQ(state(1), (QList<bool> {true, false, true, true})); // video, downloaded
    EXPECT_EQ(state(2), (QList<bool> {false, false, true, true})); // no media
    // The context menu puts this command first even for a row where it is disabled, as the next
    // check shows.
    EXPECT_EQ(popups.shown[3].FirstCommand(), 32823);
    EXPECT_EQ(state(3), (QList<bool> {false, true, true, true}));
    EXPECT_EQ(state(4), (QList<bool> {false, true, true, true}));
}

TEST_F(EpisodeListTest, WithoutChannelsTheHeaderSaysSoAndEveryEpisodeCommandIsOff)
{
    // No channel was added, so the screen starts with nothing to select and has to cope with an
    // empty model.
    CEpisodeListDlg screen(session, current, screens);
    ScopedPopups popups;
    QString header;
    int picture = -1;
    QString empty;
    Run(screen, [&](CEpisodeListDlg& s) {
        header = s.Header()->Text();
        picture = s.Header()->ImageIndex();
        empty = s.List()->ShownEmptyText();
        device.PressSoftKey(1);
    });
    EXPECT_EQ(header, QStringLiteral("There are no registered channels."));
    EXPECT_EQ(picture, 4);
    EXPECT_EQ(empty, QStringLiteral("There are no items."));
    // The menu still opens without channels; its episode commands are disabled, not left out.
    ASSERT_EQ(popups.shown.size(), 1);
    for (int id : {32823, 32824, 32825, 32820})
        EXPECT_FALSE(popups.shown[0].Find(id)->enabled) << id;
}

struct ChangeCase {
    const char* name;
    int command;
    bool fromMainView;
    int result;
    bool keepsChannel; ///< the screen's channel is the model's current one afterwards
};

// Runs one command per case and compares both the code the screen ends with and the channel that
// is current afterwards.
class EpisodeListChange : public EpisodeListTest, public ::testing::WithParamInterface<ChangeCase> { };

TEST_P(EpisodeListChange, EndsWithTheNavigationCode)
{
    const ChangeCase& c = GetParam();
    // Bravo is added second because the first channel is what the selection falls back to. With
    // Bravo in front, a kept channel and the fallback would look the same.
    Add(QStringLiteral("Alpha"));
    Channel* bravo = Add(QStringLiteral("Bravo"));
    CEpisodeListDlg screen(session, current, screens);
    // The channel is given to the screen alone and the shared selection is left unset, so finding
    // Bravo there afterwards proves that the screen stored it.
    screen.SetChannel(bravo);
    screen.SetOpenedFromMainView(c.fromMainView);
    const int result = Run(screen,
        [&](CEpisodeListDlg& s) { s.Dispatch(platform::WM_COMMAND, platform::WPARAM(c.command), 0); });
    EXPECT_EQ(result, c.result);
    // "None" makes the first channel current.
    EXPECT_EQ(current.Get(), c.keepsChannel ? bravo : model.Channels().front().get());
}

// The channel is kept in exactly the cases that end with ID_PODCAST, the way back to the channel
// list. Closing gives that code normally, but IDCANCEL when the screen was opened from the main
// view; leaving the program gives the same code either way.
INSTANTIATE_TEST_SUITE_P(Commands, EpisodeListChange,
    ::testing::Values(ChangeCase {"Main", ID_MAIN, false, ID_MAIN, false},
        ChangeCase {"Podcast", ID_PODCAST, false, ID_PODCAST, true},
        ChangeCase {"EpisodeList", ID_EPISODE_LIST, false, ID_EPISODE_LIST, false},
        ChangeCase {"LastPodcasts", ID_LAST_PODCASTS, false, ID_LAST_PODCASTS, false},
        ChangeCase {"Library", ID_LIBRARY, false, ID_LIBRARY, false},
        ChangeCase {"ExitLeavesTheProgram", ID_APP_EXIT, false, ID_APP_EXIT, false},
        ChangeCase {"CloseBackToTheChannelList", ID_CANCEL_KEY, false, ID_PODCAST, true},
        ChangeCase {"BackBackToTheChannelList", IDCANCEL, false, ID_PODCAST, true},
        ChangeCase {"CloseFromTheMainView", ID_CANCEL_KEY, true, IDCANCEL, false},
        ChangeCase {"ExitFromTheMainView", ID_APP_EXIT, true, ID_APP_EXIT, false}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST_F(EpisodeListTest, ARefreshWaitsWhileABoxIsInFrontAndRunsWhenTheScreenIsBack)
{
    Channel* show = Add(QStringLiteral("Show"));
    current.Set(show);
    CEpisodeListDlg screen(session, current, screens);
    platform::TraceCapture trace;
    bool pendingDuringBox = false;
    QList<int> before;
    QList<int> after;
    // Starts as true so that a body that never ran cannot satisfy the check at the end.
    bool pendingAfter = true;
    // A box in front: the refresh (a file appeared meanwhile) waits for it.
    MessageBox::SetHookForTest([&](const QString&, const QString&, unsigned) {
        // The file appears while the box is up, so picture 5 or 6 on row 0 tells whether the list
        // has been reloaded yet.
        temp.WriteFile(session.Settings().GetDownloadRoot(QStringLiteral("Show\\One.mp3")), "audio");
        // The refresh message has to arrive between entering and leaving the modal state, because
        // that state is what makes the screen postpone it.
        device.EnterModal();
        screen.Dispatch(platform::WM_REFRESH_LIST, 0, 0);
        device.LeaveModal();
        // Read after the modal state was left: leaving it does not reload by itself, so the
        // refresh is still pending and the pictures are the old ones.
        pendingDuringBox = screen.IsReloadPending();
        before = Pictures(*screen.List());
        return IDOK;
    });
    Run(screen, [&](CEpisodeListDlg& s) {
        s.List()->SelectRow(0);
        // The box hook above runs inside this call. By the time it returns the postponed reload
        // has been done, so the pictures and the flag can be read at once.
        s.Dispatch(platform::WM_COMMAND, ui::ID_PLAY, 0); // 21149: not downloaded
        after = Pictures(*s.List());
        pendingAfter = s.IsReloadPending();
    });
    // The hook captures locals of this test by reference, so it must be taken out before they go
    // out of scope.
    MessageBox::SetHookForTest(nullptr);
    EXPECT_TRUE(pendingDuringBox);
    EXPECT_EQ(before.value(0), 5);
    EXPECT_EQ(after.value(0), 6);
    EXPECT_FALSE(pendingAfter);
    EXPECT_TRUE(trace.Contains(QStringLiteral(
        "<TobPly> : [CEpisodeListDlg::OnRefreshList] Reload Episode List ========[Step 4]\r\n")));
}

TEST_F(EpisodeListTest, AStorageChangeReloadsTheListAfterItSettles)
{
    Channel* show = Add(QStringLiteral("Show"));
    current.Set(show);
    CEpisodeListDlg screen(session, current, screens);
    QList<int> rightAway;
    QList<int> later;
    Run(screen, [&](CEpisodeListDlg& s) {
        temp.WriteFile(session.Settings().GetDownloadRoot(QStringLiteral("Show\\One.mp3")), "audio");
        s.Dispatch(platform::WM_DEVICECHANGE, platform::DBT_DEVICEARRIVAL, 0);
        // The message does not reload on the spot. The row still has picture 5 although the file
        // exists, and a wait cursor is held in the meantime.
        rightAway = Pictures(*s.List());
        EXPECT_GT(WaitCursor::Count(), 0);
        // The reload comes later through the event loop, so the test waits for the picture to
        // change, with a limit so that a missing reload fails instead of hanging.
        WaitUntil([&] { return s.List()->RowImage(0) == 6; }, 5000);
        later = Pictures(*s.List());
    });
    EXPECT_EQ(rightAway.value(0), 5);
    EXPECT_EQ(later.value(0), 6);
    // Checked after the screen has closed: each wait cursor that was set must have been released
    // by then.
    EXPECT_EQ(WaitCursor::Count(), 0);
}

TEST_F(EpisodeListTest, PropertiesShowTheEpisode)
{
    Channel* show = Add(QStringLiteral("Show"));
    current.Set(show);
    QStringList texts;
    QStringList titles;
    CEpisodeListDlg screen(session, current, screens);
    // Installs its own hook because the fixture's ignores other screens. It is entered twice:
    // first for the episode list, and again, nested inside the dispatch below, for the properties
    // screen.
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (auto* properties = dynamic_cast<PropertiesScreen*>(&s)) {
            texts = properties->Texts();
            titles << device.ShownTitle();
            // Without this the nested properties screen would keep running and the dispatch that
            // opened it would not return.
            s.EndScreen(ID_DONE);
            return;
        }
        s.Dispatch(platform::WM_COMMAND, ui::ID_PROPERTIES, 0);
        titles << device.ShownTitle();
        s.EndScreen(-2);
    });
    screen.Run(&device);
    // The texts come as label and value in turn. The description has lost its bold tags, and the
    // title list shows that the episode list takes its title back once the properties are closed.
    EXPECT_EQ(texts,
        (QStringList {"Title", "One", "Link", "http://h/", "Author", "Ann", "Description", "About it"}));
    EXPECT_EQ(titles, (QStringList {"Properties", "Episode List"}));
}

TEST_F(EpisodeListTest, ARowOfAReplacedFeedNamesNoEpisodeUntilTheListIsFilledAgain)
{
    Channel* show = Add(QStringLiteral("Show"));
    current.Set(show);
    CEpisodeListDlg screen(session, current, screens);
    Run(screen, [&](CEpisodeListDlg& s) {
        s.List()->SelectRow(1);
        // A fatal assertion leaves just this lambda, not the test; the fixture then still closes
        // the screen.
        ASSERT_NE(s.SelectedItem(), nullptr);
        EXPECT_EQ(s.SelectedItem()->title, QStringLiteral("Two"));
        // An update hands the channel a new feed; the rows still show the old one.
        ASSERT_TRUE(show->AdoptFeed(ParseFeedFile(show->CachePath()), Channel::InvalidMarker::Keep));
        // The rows stay on screen but belong to the replaced feed. The selection must yield null
        // then, because the old items may no longer exist.
        EXPECT_EQ(s.List()->RowCount(), 5);
        EXPECT_EQ(s.SelectedItem(), nullptr);
        // Filled again from the new feed, the row names its episode again.
        platform::Messages::Send(s.Handle(), platform::WM_REFRESH_LIST, 0, 0);
        s.List()->SelectRow(1);
        ASSERT_NE(s.SelectedItem(), nullptr);
        // Compares addresses, not titles: the new feed was parsed from the same cached file, so an
        // item of the old feed would have the same title.
        EXPECT_EQ(s.SelectedItem(), show->feed->items[1].get());
    });
}

TEST_F(EpisodeListTest, NewEpisodesAreMarkedOncePlayedOnesDimAndTheStatesOutliveTheScreen)
{
    const QList<Episode> first {{"One", "http://h.example/one.mp3", "audio/mpeg", 10},
        {"Two", "http://h.example/two.mp3", "audio/mpeg", 10}};
    Channel* show = Add(QStringLiteral("Show"), first);
    current.Set(show);
    RecordingPlayer player;
    // Registers the recording player as the command used for playback, so the play command starts
    // it instead of a real player.
    ASSERT_TRUE(platform::ShellOpen::SetPlayerCommand(session.Registry(), player.Command()));
    // Only the second episode has a file, which lets the play command on row 1 start the player
    // instead of reporting a missing download.
    temp.WriteFile(session.Settings().GetDownloadRoot(QStringLiteral("Show\\Two.mp3")), "audio");

    const auto marked = [](CEpisodeListDlg& s) {
        QList<bool> marks;
        for (int i = 0; i < s.List()->RowCount(); ++i)
            marks << s.RowMarkedNew(i);
        return marks;
    };
    const auto dimmed = [](CEpisodeListDlg& s) {
        QList<bool> dims;
        for (int i = 0; i < s.List()->RowCount(); ++i)
            dims << s.List()->IsRowDimmed(i);
        return dims;
    };
    QList<bool> marksFirst, marksSecond, marksAfterUpdate, dimsAfterPlay, dimsAfterAll;
    QList<MenuItem> menuStates;
    {
        // The inner scope destroys the screen before the next one opens, so whatever the second
        // screen knows about the episodes must come from the session's state store.
        CEpisodeListDlg screen(session, current, screens);
        Run(screen, [&](CEpisodeListDlg& s) {
            marksFirst = marked(s);
            s.List()->SelectRow(1);
            s.Dispatch(platform::WM_COMMAND, ui::ID_PLAY, 0);
            dimsAfterPlay = dimmed(s);
        });
    }
    // The player runs on its own, so its run is awaited before the test goes on.
    ASSERT_TRUE(player.WaitForRun());
    {
        CEpisodeListDlg screen(session, current, screens);
        Run(screen, [&](CEpisodeListDlg& s) { marksSecond = marked(s); });
    }
    // An update brings a third episode: only it is new.
    temp.WriteFile(show->CachePath(),
        Rss({{"Three", "http://h.example/three.mp3", "audio/mpeg", 10}, first[0], first[1]}));
    // The new feed puts "Three" in front, moving the known episodes down by one. Their states must
    // follow the episode and not the row number.
    ASSERT_TRUE(SubscriptionStore::LoadFeed(show));
    // Counted before the screen opens, since showing the list is what uses up the new mark.
    EXPECT_EQ(session.EpisodeStates().NewCount(EpisodeStateStore::ChannelKey(*show), *show->feed), 1);
    {
        ScopedPopups popups;
        CEpisodeListDlg screen(session, current, screens);
        Run(screen, [&](CEpisodeListDlg& s) {
            marksAfterUpdate = marked(s);
            // Row 2 is now "Two", the episode played at row 1 before the update. The popup is
            // recorded once while it is played and once after it was marked unplayed.
            s.List()->SelectRow(2);
            device.PressSoftKey(1);
            s.Dispatch(platform::WM_COMMAND, ui::ID_MARK_UNPLAYED, 0);
            device.PressSoftKey(1);
            s.Dispatch(platform::WM_COMMAND, ui::ID_MARK_ALL_PLAYED, 0);
            dimsAfterAll = dimmed(s);
        });
        // Copied out before the recorder goes out of scope, because the checks come after this
        // block.
        menuStates = popups.shown;
    }
    EXPECT_EQ(marksFirst, (QList<bool> {true, true}));
    EXPECT_EQ(dimsAfterPlay, (QList<bool> {false, true}));
    EXPECT_EQ(marksSecond, (QList<bool> {false, false}));
    EXPECT_EQ(marksAfterUpdate, (QList<bool> {true, false, false}));
    ASSERT_EQ(menuStates.size(), 2);
    // Treats a missing command as disabled, so the EXPECT_FALSE below would also pass if the item
    // were not in the menu.
    const auto enabled = [](const MenuItem& menu, int id) {
        const MenuItem* item = menu.Find(id);
        return item && item->enabled;
    };
    // Played: it can be marked unplayed; then played again.
    EXPECT_FALSE(enabled(menuStates[0], ui::ID_MARK_PLAYED));
    EXPECT_TRUE(enabled(menuStates[0], ui::ID_MARK_UNPLAYED));
    EXPECT_TRUE(enabled(menuStates[0], ui::ID_DELETE_FILE));
    EXPECT_TRUE(enabled(menuStates[1], ui::ID_MARK_PLAYED));
    EXPECT_EQ(dimsAfterAll, (QList<bool> {true, true, true}));

    // Another process (the next start) reads what the screens wrote.
    EpisodeStateStore reread(session.Settings());
    ASSERT_TRUE(reread.Load());
    for (const auto& item : show->feed->items)
        EXPECT_EQ(reread.StateOf(EpisodeStateStore::ChannelKey(*show), *item), EpisodeState::Played);
}

TEST_F(EpisodeListTest, DeleteFileAsksThenRemovesTheDownloadOnly)
{
    Channel* show = Add(QStringLiteral("Show"));
    current.Set(show);
    const QString file = session.Settings().GetDownloadRoot(QStringLiteral("Show\\One.mp3"));
    temp.WriteFile(file, "audio");
    QList<int> pictures;
    // The refusal comes first: it must leave the file in place, picture 6, for the second pass to
    // delete, picture 5. In the other order the refusal would have nothing to protect.
    for (const int answer : {IDNO, IDYES}) {
        ScopedMessageBoxes boxes(answer);
        CEpisodeListDlg screen(session, current, screens);
        Run(screen, [&](CEpisodeListDlg& s) {
            s.List()->SelectRow(0);
            s.Dispatch(platform::WM_COMMAND, ui::ID_DELETE_FILE, 0);
            pictures << s.List()->RowImage(0);
        });
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].text, platform::Strings::Get(platform::StringId::ConfirmDeleteFiles));
    }
    EXPECT_EQ(pictures, (QList<int> {6, 5}));
    EXPECT_FALSE(QFile::exists(temp.Host(file)));
    // The feed cache must survive; deleting a download does not touch the channel's own data.
    EXPECT_TRUE(QFile::exists(temp.Host(show->CachePath())));
}

// In a narrow list the title gives way: the date and running time after it
// stay whole at the right end of the row, at every width.
TEST_F(EpisodeListTest, ANarrowRowCutsTheTitleAndKeepsTheDateAndRunningTimeWhole)
{
    // Written out by hand because the shared feed builder has no publication date or duration. The
    // second item lacks both and serves as the row without a tail.
    const QByteArray rss
        = "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
          "<channel><title>Show</title>"
          "<item><title>A rather long title for a narrow row</title>"
          "<pubDate>Wed, 01 May 2024 12:00:00 GMT</pubDate><itunes:duration>42:10</itunes:duration>"
          "<enclosure url=\"http://h.example/long.mp3\" type=\"audio/mpeg\" length=\"10\"/></item>"
          "<item><title>Bare</title>"
          "<enclosure url=\"http://h.example/bare.mp3\" type=\"audio/mpeg\" length=\"10\"/></item>"
          "</channel></rss>";
    Channel* show = Add(QStringLiteral("Show"), {});
    // The channel was added without feed bytes, so the feed is placed at its cache path before the
    // screen is run.
    temp.WriteFile(show->CachePath(), rss);
    current.Set(show);
    struct Width {
        int width;
        bool titleCut;
    };
    // The height follows as one and a half times the width: 240 gives 360 and 720 gives 1080. At
    // 240 the title no longer fits, while 480 is already wide enough for the whole row.
    for (const Width w : {Width {240, true}, Width {480, false}, Width {720, false}}) {
        SCOPED_TRACE(w.width);
        device.resize(w.width, w.width * 3 / 2);
        QCoreApplication::processEvents();
        CEpisodeListDlg screen(session, current, screens);
        Run(screen, [&](CEpisodeListDlg& s) {
            ListViewControl* list = s.List();
            ASSERT_EQ(list->RowCount(), 2);
            // Measures with the list's own font, since widths taken with another font would say
            // nothing about whether the drawn text fits.
            const QFontMetrics fm(list->ListFont());
            const QRect inside = list->viewport()->geometry();
            const QString row = list->RowText(0);
            ASSERT_TRUE(row.contains(QStringLiteral("01/05/24"))) << row.toStdString();
            const ListViewControl::RowTextLayout layout = list->LayOutRowText(0);
            EXPECT_LE(layout.textRect.right(), inside.right());
            if (w.titleCut) {
                // The title alone is cut: the tail is the row's end, drawn whole and in view.
                EXPECT_TRUE(layout.tail.contains(QStringLiteral("01/05/24")));
                EXPECT_TRUE(layout.tail.contains(QStringLiteral("42:10")));
                // The layout splits the row without dropping or shortening anything; the title is
                // cut by its rectangle being narrower than the text, as the last check of this
                // branch shows.
                EXPECT_EQ(layout.text + layout.tail, row);
                EXPECT_GE(layout.tailRect.width(), fm.horizontalAdvance(layout.tail));
                EXPECT_LE(layout.tailRect.right(), inside.right());
                // The title's rectangle must end before the tail begins, or the two would be drawn
                // over each other.
                EXPECT_LT(layout.textRect.right(), layout.tailRect.left());
                EXPECT_GT(fm.horizontalAdvance(layout.text), layout.textRect.width());
            } else {
                // When the row fits there is no split at all, so the tail is empty and the text
                // needs no cutting.
                EXPECT_TRUE(layout.tail.isEmpty());
                EXPECT_LE(fm.horizontalAdvance(layout.text), layout.textRect.width());
            }
            // A row without a date has no tail to keep.
            EXPECT_TRUE(list->LayOutRowText(1).tail.isEmpty());
            EXPECT_EQ(list->LayOutRowText(1).text, list->RowText(1));
        });
    }
}
