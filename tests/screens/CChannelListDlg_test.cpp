// SPDX-License-Identifier: MIT
#include "screens/subscriptions/CChannelListDlg.h"

#include "TestScreens.h"

#include "episodes/EpisodeStateStore.h"
#include "feeds/DateTime.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "helpers/WaitUntil.h"
#include "platform/Device.h"
#include "platform/DeviceWriteLock.h"
#include "platform/FileSystem.h"
#include "platform/Trace.h"
#include "screens/frame/ProgramScreens.h"
#include "screens/shared/ChannelSelection.h"
#include "screens/shared/PropertiesScreen.h"
#include "settings/CSettings.h"
#include "subscriptions/SubscriptionStore.h"
#include "ui/ListViewControl.h"
#include "ui/MenuKeyPress.h"
#include "ui/MessageBox.h"
#include "ui/ScreenProbe.h"
#include "ui/SoftKeyBar.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>

#include <gtest/gtest.h>

using namespace ui;
using platform::FileSystem;

namespace {

// Drives the channel list screen on a shown device, with real settings and a real subscription
// store behind it. Tests fill the store through Add and start the screen through RunList. Run
// waits until the screen ends, so the test's body is called from the start hook, where it sends
// commands, keys and mouse events and copies what it sees into locals for the checks afterwards.
// Scoped hooks answer the menus and message boxes that would otherwise wait for a user. Whether a
// change was saved is asked of a second store that reads the file anew, because the screen and the
// fixture share one store in memory.
const QByteArray kFeed = "<rss version=\"2.0\"><channel><title>Cached</title>"
                         "<item><title>One</title></item></channel></rss>";

/// Answers pop-up menus for one scope with 0 (dismissed) and keeps a copy
/// of each as the screen prepared it.
class ScopedPopups {
public:
    // The hook keeps a pointer to this object, so the object must stay where it is for as long as
    // the hook is set.
    ScopedPopups()
    {
        SoftKeyBar::SetPopupHookForTest([this](MenuItem& popup) {
            shown.append(popup);
            return 0;
        });
    }
    // Clears the hook and does not bring back an earlier one, so two of these must not overlap.
    ~ScopedPopups() { SoftKeyBar::SetPopupHookForTest(nullptr); }
    QList<MenuItem> shown;
};

/// Answers message boxes in turn from a list, then with IDOK.
class ScriptedBoxes {
public:
    explicit ScriptedBoxes(QList<int> answers)
        : m_answers(std::move(answers))
    {
        // The text is noted before the answer is picked, so texts also holds the boxes that came
        // after the list of answers ran out.
        MessageBox::SetHookForTest([this](const QString& text, const QString&, unsigned) {
            texts.append(text);
            return m_answers.isEmpty() ? IDOK : m_answers.takeFirst();
        });
    }
    ~ScriptedBoxes() { MessageBox::SetHookForTest(nullptr); }
    QStringList texts;

private:
    QList<int> m_answers;
};

class ChannelListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings come first, because the store is built on them and finds its file through
        // them. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(session.Settings().Load());
        ASSERT_TRUE(model.LoadTree(QString()));
    }

    // Puts a channel into the shared store, in memory only, and returns a pointer that is good
    // until the channel is deleted or the store is reset. The title is also the end of the feed's
    // address, so different titles give different addresses. With `cached`, a feed with one
    // episode lies ready on the device as if it had been fetched before.
    Channel* Add(
        const QString& title, const QString& flags = {}, bool cached = false, const QString& description = {})
    {
        auto entry = std::make_unique<ChannelEntry>();
        entry->title = title;
        entry->text = title;
        entry->description = description;
        entry->xmlUrl = QStringLiteral("http://127.0.0.1/") + title;
        entry->htmlUrl = QStringLiteral("http://127.0.0.1/site");
        entry->kind = EntryKindChannel;
        entry->flags = flags;
        std::unique_ptr<Channel> record
            = Channel::ForNewEntry(std::move(entry), session.Settings().GetXmlPath());
        // The path is asked of the record itself, before it is handed to the store, so the file
        // lies where the screen will look for it.
        if (cached)
            temp.WriteFile(record->CachePath(), kFeed);
        return model.AddChannel(record);
    }

    QStringList Rows(const ListViewControl& list) const
    {
        QStringList rows;
        for (int i = 0; i < list.RowCount(); ++i)
            rows << list.RowText(i);
        return rows;
    }

    /// The titles the subscription file holds now.
    QStringList SavedTitles()
    {
        // A change that was made in memory but never written does not show up here.
        SubscriptionStore reread {session.Settings()};
        reread.LoadTree(QString());
        QStringList titles;
        for (const auto& c : reread.Channels())
            titles << c->entry->title;
        return titles;
    }

    /// Runs the channel list with `body` once it has started; with
    /// `cancelAfter` the screen is then ended with Cancel.
    int RunList(
        CChannelListDlg& screen, const std::function<void(CChannelListDlg&)>& body, bool cancelAfter = true)
    {
        ScopedStartHook hook([&](ScreenFrame& s) {
            // The hook is called for screens opened over the list as well. Without this check the
            // body would run again inside them.
            if (&s != &screen)
                return;
            body(screen);
            // Whatever the body has posted is handled while the screen is still up.
            QCoreApplication::processEvents();
            // Run does not return before the screen ends, so a body that is run without the cancel
            // has to end the screen itself.
            if (cancelAfter)
                s.Dispatch(platform::WM_COMMAND, ID_CANCEL_KEY, 0);
        });
        return screen.Run(&device);
    }

    // Members are built from the top down and destroyed from the bottom up. The session needs the
    // temporary device, and the selection, the store reference and the screens need the session,
    // so the order has to stay.
    TempDevice temp;
    TestSession session {temp};
    ChannelSelection current {session.Subscriptions()};
    SubscriptionStore& model = session.Subscriptions();
    ProgramScreens screens {session};
    ShownDevice device;
};

} // namespace

TEST_F(ChannelListTest, FillShowsEachChannelWithItsStatusPictureAndSelectsTheCurrent)
{
    Channel* alpha = Add(QStringLiteral("Alpha"), {}, true);
    Add(QStringLiteral("Bravo"));
    // Charlie carries both flags on purpose. Picture 2 and not Delta's 4 shows that the sync mark
    // wins over the invalid one.
    Channel* charlie = Add(QStringLiteral("Charlie"), QStringLiteral("sync;invalid;"));
    Add(QStringLiteral("Delta"), QStringLiteral("invalid;"));
    current.Set(charlie);
    CChannelListDlg screen(session, current, screens);
    QStringList rows;
    QList<int> images;
    int selected = -1;
    QString title;
    int columnSlack = 0;
    RunList(screen, [&](CChannelListDlg& s) {
        rows = Rows(*s.List());
        for (int i = 0; i < s.List()->RowCount(); ++i)
            images << s.List()->RowImage(i);
        selected = s.List()->SelectedRow();
        title = device.ShownTitle();
        columnSlack = s.List()->width() - s.List()->ColumnWidth(0);
        EXPECT_TRUE(s.List()->hasFocus());
        EXPECT_FALSE(s.List()->HeaderShown());
    });
    // Alpha's cached feed has an episode the list never showed: it is new.
    EXPECT_EQ(rows, (QStringList {"Alpha (1)", "Bravo", "Charlie", "Delta"}));
    // Counted from the cached file's episodes; the parsed feed is not kept.
    EXPECT_FALSE(alpha->feed);
    // Available, never fetched, marked for sync whatever else holds, invalid.
    EXPECT_EQ(images, (QList<int> {1, 0, 2, 4}));
    // Charlie was made current before the run and sits in the third row, which is index 2.
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(title, QStringLiteral("Podcast"));
    EXPECT_EQ(columnSlack, 15);
}

TEST_F(ChannelListTest, MenusFollowTheSelection)
{
    Add(QStringLiteral("Alpha"), {}, true);
    Add(QStringLiteral("Bravo"), QStringLiteral("sync;"));
    CChannelListDlg screen(session, current, screens);
    ScopedPopups popups;
    RunList(screen, [&](CChannelListDlg& s) {
        device.PressSoftKey(1); // Menu, with Alpha selected
        s.List()->SelectRow(1);
        device.PressSoftKey(1); // Menu, with the marked channel selected
        device.PressSoftKey(0); // Change
        // The hold goes to the viewport, where a scrolling list receives its mouse input. Bravo is
        // still the selected row at this point.
        QContextMenuEvent hold(
            QContextMenuEvent::Mouse, QPoint(20, 20), s.List()->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(s.List()->viewport(), &hold);
    });
    // In order: Menu on Alpha, Menu on Bravo, Change, and the context menu. The indexes below rely
    // on this.
    ASSERT_EQ(popups.shown.size(), 4);
    const MenuItem& first = popups.shown[0];
    for (int id : {32781, 32795, 32820, 32821, 32790, 32817, 32818, 32793, 32794})
        EXPECT_TRUE(first.Find(id)->enabled) << id;
    // The same item is unchecked for Alpha and checked for Bravo, whose flags hold the sync mark,
    // so the state has to be worked out anew each time a menu opens.
    EXPECT_FALSE(first.Find(32790)->checked);
    EXPECT_TRUE(popups.shown[1].Find(32790)->checked);
    EXPECT_TRUE(popups.shown[2].Find(ID_EPISODE_LIST)->enabled);
    const MenuItem& context = popups.shown[3];
    EXPECT_EQ(context.FirstCommand(), 32820);
    EXPECT_TRUE(context.Find(32790)->checked);
    EXPECT_TRUE(context.Find(32781)->enabled);

    // The two channels were never saved, so dropping them and reading the file again leaves a
    // store without channels.
    model.Reset();
    ASSERT_TRUE(model.LoadTree(QString()));
    ASSERT_TRUE(model.Channels().empty());
    CChannelListDlg empty(session, current, screens);
    QString emptyText;
    RunList(empty, [&](CChannelListDlg& s) {
        emptyText = s.List()->ShownEmptyText();
        // The pop-up hook is still set and appends this menu as the fifth, so last() below is the
        // menu of the empty list.
        device.PressSoftKey(1);
    });
    EXPECT_EQ(emptyText, QStringLiteral("There are no items."));
    // Export has nothing to write from an empty list; import needs no channel.
    for (int id : {32781, 32795, 32820, 32821, 32790, 32794})
        EXPECT_FALSE(popups.shown.last().Find(id)->enabled) << id;
    EXPECT_TRUE(popups.shown.last().Find(32793)->enabled);
}

TEST_F(ChannelListTest, TheMenuKeyOpensTheSelectedRowsContextMenuWithItsFirstItemCurrent)
{
    Add(QStringLiteral("Alpha"));
    Add(QStringLiteral("Bravo"), QStringLiteral("sync;"));
    CChannelListDlg screen(session, current, screens);
    KeyMenus seen;
    int softKeyFirst = 0;
    RunList(screen, [&](CChannelListDlg& s) {
        s.List()->SelectRow(1);
        // A key press goes to the widget that has the focus, so the list has to hold it first.
        s.List()->setFocus();
        // Kept to prove below that the menu which opened is a different one. value() gives a
        // default item for a missing index, so a bar without this menu fails a check and does not
        // crash.
        softKeyFirst = device.VisibleMenuBar()->Menu().items.value(1).items.value(0).command;
        seen = PressMenuKey(device);
    });
    EXPECT_EQ(seen.opened, 1);
    // The list's context menu, not the soft keys' Menu.
    EXPECT_EQ(seen.firstCommand, 32820);
    EXPECT_NE(softKeyFirst, 32820);
    EXPECT_EQ(seen.currentCommand, 32820);
}

// One deletion: how many of the four titles are added, which row is deleted, and which title is
// selected afterwards. In "Middle", Alpha, Bravo and Charlie are added and row 1 is deleted;
// Charlie moves up into row 1 and is selected.
struct DeleteCase {
    // Becomes the end of the test's name, so it has to be unique among the cases and may hold only
    // letters, digits and underscores.
    const char* name;
    int channels;
    int deleted;
    const char* selectedAfter; ///< nullptr: the list is empty
};

class ChannelListDelete : public ChannelListTest, public ::testing::WithParamInterface<DeleteCase> { };

TEST_P(ChannelListDelete, SelectsTheRowThatTakesThePlaceOfTheDeletedOne)
{
    const DeleteCase& c = GetParam();
    const QStringList titles {"Alpha", "Bravo", "Charlie", "Delta"};
    for (int i = 0; i < c.channels; ++i)
        Add(titles[i], {}, true);
    // Noted now, because the record is gone once the channel has been deleted.
    const QString doomedCache = model.Channels()[size_t(c.deleted)]->CachePath();
    // Seen before: no count in the rows, which this test does not look at.
    for (const auto& record : model.Channels()) {
        // MarkSeen reads the parsed feed, which a record does not hold until it has been loaded.
        ASSERT_TRUE(SubscriptionStore::LoadFeed(record.get()));
        ASSERT_TRUE(
            session.EpisodeStates().MarkSeen(EpisodeStateStore::ChannelKey(*record), *record->feed, {}));
    }
    // The first delete asks one question and gets No. The second gets Yes and goes on to ask about
    // the downloaded files; by then the list of answers is used up, so that third box gets IDOK.
    ScriptedBoxes boxes({IDNO, IDYES});
    CChannelListDlg screen(session, current, screens);
    int rowsAfterNo = 0;
    QStringList rows;
    QString selected;
    QString emptyText;
    RunList(screen, [&](CChannelListDlg& s) {
        s.List()->SelectRow(c.deleted);
        s.Dispatch(platform::WM_COMMAND, ui::ID_DELETE, 0); // answered No
        rowsAfterNo = s.List()->RowCount();
        s.Dispatch(platform::WM_COMMAND, ui::ID_DELETE, 0); // answered Yes
        rows = Rows(*s.List());
        selected = s.List()->SelectedRow() >= 0 ? s.List()->RowText(s.List()->SelectedRow()) : QString();
        emptyText = s.List()->ShownEmptyText();
    });
    EXPECT_EQ(boxes.texts,
        (QStringList {"Are you sure you want to delete this channel?",
            "Are you sure you want to delete this channel?",
            "Delete the downloaded files of this channel as well?"}));
    EXPECT_EQ(rowsAfterNo, c.channels);
    QStringList expected = titles.mid(0, c.channels);
    // For "SecondOfFour" this leaves Alpha, Charlie and Delta, in their old order.
    expected.removeAt(c.deleted);
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(selected, c.selectedAfter ? QString::fromLatin1(c.selectedAfter) : QString());
    // The deletion has to reach the device as well: the file read anew lacks the channel, and its
    // cached feed is gone.
    EXPECT_EQ(SavedTitles(), expected);
    EXPECT_FALSE(FileSystem::Exists(doomedCache));
}

// If a row follows the deleted one, it takes over the selection. "Last" deletes row 2 of three, so
// the selection steps back to Bravo, and "Only" leaves nothing to select.
INSTANTIATE_TEST_SUITE_P(Cases, ChannelListDelete,
    ::testing::Values(DeleteCase {"Middle", 3, 1, "Charlie"}, DeleteCase {"SecondOfFour", 4, 1, "Charlie"},
        DeleteCase {"Last", 3, 2, "Bravo"}, DeleteCase {"Only", 1, 0, nullptr}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

TEST_F(ChannelListTest, DownloadNewEpisodesIsTheChannelsOwnSwitchAndIsSaved)
{
    Add(QStringLiteral("Alpha"), {}, true);
    CChannelListDlg screen(session, current, screens);
    QStringList saved;
    RunList(screen, [&](CChannelListDlg& s) {
        s.List()->SelectRow(0);
        // The first pass sets the flag and the second clears it. The file is read after each, so a
        // save that is skipped either time shows up.
        for (int i = 0; i < 2; ++i) {
            s.Dispatch(platform::WM_COMMAND, ui::ID_AUTO_DOWNLOAD_CHANNEL, 0);
            SubscriptionStore reread {session.Settings()};
            reread.LoadTree(QString());
            // The question mark keeps a file without channels apart from a channel without flags,
            // which would also give an empty string and pass the second check.
            saved << (reread.Channels().empty() ? QStringLiteral("?")
                                                : reread.Channels().front()->entry->flags);
        }
    });
    EXPECT_EQ(saved, (QStringList {QStringLiteral("autodownload;"), QString()}));
}

TEST_F(ChannelListTest, SyncCheckTwiceRestoresThePictureAndSavesEachTime)
{
    Add(QStringLiteral("Alpha"), {}, true);
    Add(QStringLiteral("Bravo"));
    CChannelListDlg screen(session, current, screens);
    QList<int> images;
    QList<bool> savedMark;
    // Reads the mark from the file and not from the shared store. A file without channels counts
    // as not marked.
    auto marked = [this] {
        SubscriptionStore reread {session.Settings()};
        reread.LoadTree(QString());
        return !reread.Channels().empty() && reread.Channels().front()->syncMark;
    };
    RunList(screen, [&](CChannelListDlg& s) {
        s.List()->SelectRow(0);
        images << s.List()->RowImage(0);
        for (int i = 0; i < 2; ++i) {
            s.Dispatch(platform::WM_COMMAND, ui::ID_SYNC_CHECK, 0);
            images << s.List()->RowImage(0);
            savedMark << marked();
        }
    });
    // The mark covers the picture for an available feed and does not replace that status, so
    // taking it off brings picture 1 back.
    EXPECT_EQ(images, (QList<int> {1, 2, 1}));
    EXPECT_EQ(savedMark, (QList<bool> {true, false}));
}

TEST_F(ChannelListTest, PropertiesShowTheChannelAndItsLastUpdate)
{
    // A fixed zone and locale keep the date text the same on every machine.
    ScopedClock clock(std::nullopt, QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates));
    // The screen has to drop the tags and cut the 400 letters to 300 followed by three dots.
    const QString description
        = QStringLiteral("<p>") + QString(400, QLatin1Char('x')) + QStringLiteral("</p>");
    Add(QStringLiteral("Alpha"), {}, true, description);
    Add(QStringLiteral("Bravo"));
    {
        // The last update shown is the time of the cache file, so the test sets that time. The
        // block closes the file before the screen looks at it. Bravo has no cache file and
        // therefore reads "Not yet".
        QFile cache(temp.Host(model.Channels()[0]->CachePath()));
        ASSERT_TRUE(cache.open(QIODevice::ReadWrite));
        ASSERT_TRUE(cache.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 0), QTimeZone::utc()),
            QFileDevice::FileModificationTime));
    }
    platform::TraceCapture trace;
    QList<QStringList> shown;
    QStringList titlesAfter;
    ScopedStartHook hook([&](ScreenFrame& s) {
        // The properties screen starts while the Dispatch below is still running. It is read and
        // ended at once, which lets that Dispatch return to the loop over the rows.
        if (auto* properties = dynamic_cast<PropertiesScreen*>(&s)) {
            shown << properties->Texts();
            titlesAfter << device.ShownTitle();
            s.EndScreen(ID_DONE);
            return;
        }
        auto& list = static_cast<CChannelListDlg&>(s);
        for (int row : {0, 1}) {
            list.List()->SelectRow(row);
            s.Dispatch(platform::WM_COMMAND, ui::ID_CHANNEL_PROPERTIES, 0);
            titlesAfter << device.ShownTitle();
        }
        s.EndScreen(ID_CANCEL_KEY);
    });
    CChannelListDlg screen(session, current, screens);
    screen.Run(&device);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0],
        (QStringList {"Channel Title", "Alpha", "Channel URL", "http://127.0.0.1/Alpha", "Homepage URL",
            "http://127.0.0.1/site", "Last Update",
            FormatLocaleDateTime(DateTimeFromParts(2024, 3, 5, 14, 30, 0)), "Description",
            QString(300, QLatin1Char('x')) + "..."}));
    // Labels and values take turns, so index 7 is the value that belongs to the fourth label,
    // "Last Update".
    EXPECT_EQ(shown[1][7], QStringLiteral("Not yet"));
    // Each row gives two titles: the one shown while the properties are open, and the list's own
    // once they have closed.
    EXPECT_EQ(titlesAfter, (QStringList {"Properties", "Podcast", "Properties", "Podcast"}));
    EXPECT_TRUE(trace.Contains(QStringLiteral("<TobPly> : [CChannelListDlg::OnEditProperties] Start\r\n")));
    EXPECT_TRUE(trace.Contains(QStringLiteral("<TobPly> : [CChannelListDlg::OnEditProperties] End\r\n")));
}

// One way back from the episode list: the code it ends with, the code the channel list then
// returns, and whether the channel list stays open. ID_LIBRARY ends the channel list too and comes
// out unchanged, whereas ID_PODCAST only brings the list back to the front.
struct NestedCase {
    const char* name;
    int episodeListResult; ///< 0: the program has no episode list
    int listResult;
    bool listBack; ///< the channel list showed itself again
};

class ChannelListNested : public ChannelListTest, public ::testing::WithParamInterface<NestedCase> { };

TEST_P(ChannelListNested, OpeningAChannelShowsItsEpisodesOverTheList)
{
    const NestedCase& c = GetParam();
    Add(QStringLiteral("Alpha"));
    Channel* bravo = Add(QStringLiteral("Bravo"));
    Channel* currentInEpisodes = nullptr;
    bool listHiddenInEpisodes = false;
    CChannelListDlg* list = nullptr;
    // Takes the place of the program's screens. A null result means that there is no such screen,
    // which is what the case with code 0 needs.
    TestScreens episodeList([&](int command) -> std::unique_ptr<ScreenFrame> {
        if (command != ID_EPISODE_LIST || c.episodeListResult == 0)
            return nullptr;
        auto episodes = std::make_unique<ScreenProbe>(ScreenTemplate {211, 208, false, 20503});
        // The probe notes what holds at the moment it starts and then ends with the code of the
        // case, so no user is needed.
        episodes->init = [&, result = c.episodeListResult](ScreenProbe& s) {
            currentInEpisodes = current.Get();
            listHiddenInEpisodes = !list->isVisible();
            s.EndScreen(result);
        };
        return episodes;
    });
    CChannelListDlg screen(session, current, episodeList);
    // The screen needs the factory when it is built, so the factory can learn of the screen only
    // now. This has to happen before a channel is opened, because the probe follows the pointer.
    list = &screen;
    ScopedMessageBoxes boxes;
    bool visibleAgain = false;
    QString titleAgain;
    // The cancel is sent only where the list comes back. In the other cases the code from the
    // episode list has already ended it, and that code is the result to check.
    const int result = RunList(
        screen,
        [&](CChannelListDlg& s) {
            // RowRect is in the list's coordinates, but an event for the viewport needs the
            // viewport's own. Row 1 is Bravo.
            const QPoint at = s.List()->viewport()->mapFrom(s.List(), s.List()->RowRect(1).center());
            QMouseEvent doubleTap(QEvent::MouseButtonDblClick, at, s.List()->viewport()->mapToGlobal(at),
                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(s.List()->viewport(), &doubleTap);
            // sendEvent returns after the episode list has come and gone, so this shows whether
            // the channel list is in front again.
            visibleAgain = s.isVisible();
            titleAgain = device.ShownTitle();
        },
        c.listBack);
    EXPECT_EQ(result, c.listResult);
    EXPECT_EQ(visibleAgain, c.listBack);
    if (c.listBack) {
        EXPECT_EQ(titleAgain, QStringLiteral("Podcast"));
    }
    if (c.episodeListResult != 0) {
        EXPECT_EQ(currentInEpisodes, bravo);
        EXPECT_TRUE(listHiddenInEpisodes);
        EXPECT_TRUE(boxes.boxes.isEmpty());
    } else {
        // Without an episode list the user is told so and stays on the list.
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("This screen is not available in this version."));
        EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Podcasts"));
    }
    // Ending through the episode list keeps its channel current; the
    // list's own way out makes the first channel current again.
    EXPECT_EQ(current.Get() == bravo, !c.listBack);
}

// Where the list comes back, IDCANCEL is the answer to the cancel that RunList sends and does not
// come from the episode list.
INSTANTIATE_TEST_SUITE_P(Cases, ChannelListNested,
    ::testing::Values(NestedCase {"BackToPodcast", ID_PODCAST, IDCANCEL, true},
        NestedCase {"BackFromEpisodeList", ID_EPISODE_LIST, IDCANCEL, true},
        NestedCase {"OnToLibrary", ID_LIBRARY, ID_LIBRARY, false},
        NestedCase {"Exit", ID_APP_EXIT, ID_APP_EXIT, false},
        NestedCase {"NoEpisodeListYet", 0, IDCANCEL, true}),
    [](const ::testing::TestParamInfo<NestedCase>& info) { return std::string(info.param.name); });

// The first number is the command sent to the screen, the second the result that Run has to
// return.
class ChannelListLeaving : public ChannelListTest,
                           public ::testing::WithParamInterface<std::pair<int, int>> { };

TEST_P(ChannelListLeaving, EndsWithTheNavigationCodeAndResetsTheCurrentChannel)
{
    Add(QStringLiteral("Alpha"));
    Channel* bravo = Add(QStringLiteral("Bravo"));
    // Bravo is the second channel, so the return to the first one at the end is a visible change.
    current.Set(bravo);
    CChannelListDlg screen(session, current, screens);
    const int result = RunList(
        screen,
        [&](CChannelListDlg& s) {
            EXPECT_EQ(s.SelectedChannel(), bravo);
            s.Dispatch(platform::WM_COMMAND, platform::WPARAM(GetParam().first), 0);
        },
        false);
    EXPECT_EQ(result, GetParam().second);
    EXPECT_EQ(current.Get(), model.Channels().front().get());
}

// The first three commands all come out as IDCANCEL; the codes that lead to another screen or out
// of the program are passed on unchanged.
INSTANTIATE_TEST_SUITE_P(Codes, ChannelListLeaving,
    ::testing::Values(std::pair {IDOK, IDCANCEL}, std::pair {IDCANCEL, IDCANCEL},
        std::pair {ID_CANCEL_KEY, IDCANCEL}, std::pair {ID_MAIN, ID_MAIN},
        std::pair {ID_LAST_PODCASTS, ID_LAST_PODCASTS}, std::pair {ID_LIBRARY, ID_LIBRARY},
        std::pair {ID_APP_EXIT, ID_APP_EXIT}));

TEST_F(ChannelListTest, AFailedSaveIsReportedAndTheListShowsWhatIsStored)
{
    Add(QStringLiteral("Alpha"));
    Add(QStringLiteral("Bravo"));
    // Gives the file a known state, to which the list must return when the later save fails.
    ASSERT_TRUE(model.SaveTree());
    // Another program holds the device's write lock for longer than a save waits.
    QProcess holder;
    // The lock is taken by a separate process, which keeps it while its sleep runs.
    holder.start(QStringLiteral("flock"),
        {QStringLiteral("-x"), platform::DeviceWriteLock::LockFilePath(), QStringLiteral("sleep"),
            QStringLiteral("20")});
    ASSERT_TRUE(holder.waitForStarted());
    // A started process does not have the lock yet. Each round tries for it without waiting and
    // lets it go at once if it was free; the first try that fails shows that the other process
    // holds it.
    ASSERT_TRUE(WaitUntil([&] { return !platform::DeviceWriteLock(0).IsHeld(); }));
    // A short wait makes the save give up long before the sleep of the other process ends.
    platform::DeviceWriteLock::SetDefaultWaitForTest(200);

    ScopedMessageBoxes boxes(IDYES);
    CChannelListDlg screen(session, current, screens);
    QStringList rows;
    RunList(screen, [&](CChannelListDlg& s) {
        s.List()->SelectRow(0);
        s.Dispatch(platform::WM_COMMAND, ui::ID_DELETE, 0);
        rows = Rows(*s.List());
    });
    // Undone before the checks, because a failed ASSERT leaves the test at once and would skip it.
    platform::DeviceWriteLock::SetDefaultWaitForTest(0);
    holder.kill();
    holder.waitForFinished();

    ASSERT_EQ(boxes.boxes.size(), 3); // the questions, then the failure
    const QString text = boxes.boxes[2].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Creating ")
        + platform::Device::ToHostPath(session.Settings().GetSubscriptionFilePath())))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("another podcasts program"))) << text.toStdString();
    // Alpha must be back in its row, for the file still holds it.
    EXPECT_EQ(rows, (QStringList {QStringLiteral("Alpha"), QStringLiteral("Bravo")}))
        << "nothing was deleted";
    EXPECT_EQ(SavedTitles(), (QStringList {QStringLiteral("Alpha"), QStringLiteral("Bravo")}));
}

TEST_F(ChannelListTest, AChangeSavedByAnotherProgramShowsWhenTheListComesToTheFront)
{
    Add(QStringLiteral("Alpha"));
    // The other store starts from this file. Without the save it would know nothing of Alpha and
    // write a file with Charlie alone.
    ASSERT_TRUE(model.SaveTree());
    CChannelListDlg screen(session, current, screens);
    QStringList before;
    QStringList after;
    RunList(screen, [&](CChannelListDlg& s) {
        before = Rows(*s.List());
        // As podcasts-cli subscribe would: its own model, saved under the lock.
        {
            SubscriptionStore other {session.Settings()};
            // A failed ASSERT leaves only this lambda. The screen is still cancelled by RunList,
            // and the check on the rows then fails as well.
            ASSERT_TRUE(other.LoadTree(QString()));
            auto entry = std::make_unique<ChannelEntry>();
            entry->title = QStringLiteral("Charlie");
            entry->text = entry->title;
            entry->xmlUrl = QStringLiteral("http://127.0.0.1/Charlie");
            entry->kind = EntryKindChannel;
            auto record = Channel::ForNewEntry(std::move(entry), session.Settings().GetXmlPath());
            ASSERT_TRUE(other.AddChannel(record));
            ASSERT_TRUE(other.SaveTree());
        }
        // The main frame's watch is not here: coming to the front is what tells.
        s.Dispatch(platform::WM_ACTIVATE, 1, 0);
        after = Rows(*s.List());
    });
    EXPECT_EQ(before, QStringList {QStringLiteral("Alpha")});
    EXPECT_EQ(after, (QStringList {QStringLiteral("Alpha"), QStringLiteral("Charlie")}));
}

TEST_F(ChannelListTest, ARowWhoseChannelWasDeletedBehindTheListNamesNoChannel)
{
    Add(QStringLiteral("Alpha"));
    Channel* bravo = Add(QStringLiteral("Bravo"));
    CChannelListDlg screen(session, current, screens);
    RunList(screen, [&](CChannelListDlg& s) {
        s.List()->SelectRow(1);
        EXPECT_EQ(s.SelectedChannel(), bravo);
        // Deletes in the store directly and not by a command to the screen, so the list is not
        // told and keeps its old row.
        ASSERT_TRUE(model.DeleteChannel(bravo));
        // A record made now may take the freed one's place in memory; the
        // row still names the deleted channel, so it finds nothing.
        Add(QStringLiteral("Charlie"));
        // The text still stands in the list, so a row that can be seen is no proof that its
        // channel exists. SelectedChannel has to look the channel up and return null if it is
        // gone.
        EXPECT_EQ(s.List()->RowText(1), QStringLiteral("Bravo"));
        EXPECT_EQ(s.SelectedChannel(), nullptr);
    });
}
