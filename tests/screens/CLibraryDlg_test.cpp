// SPDX-License-Identifier: MIT
#include "screens/library/CLibraryDlg.h"

#include "AppFixture.h"
#include "LibraryScreenFixture.h"

#include "platform/HostPath.h"
#include "platform/Trace.h"
#include "screens/library/CLastPodcastDlg.h"
#include "ui/HeaderLabel.h"

#include <QTest>

using namespace ui;

namespace {

// Checks the library screen CLibraryDlg: its folder chooser, sorting, ticks, menus, Play, Delete,
// Properties and its reaction to a card that goes or comes. The tests write files to the fixture's
// storages, create the screen and act on it in Run's callback; after Run they check the stored
// results, the screen's last rows, the files on the host and the boxes that came up. List, library
// and disk can differ until a refresh, and several tests depend on that gap. A last fixture opens
// the screens from the real main frame and follows the Change menus between them.
constexpr int kPlay = ID_PLAY;
constexpr int kDelete = ID_DELETE_FILE;
constexpr int kProperties = ID_PROPERTIES;

class LibraryDlgTest : public LibraryScreenTest {
protected:
    /// Three channel folders on two storages, a file directly in a root, a
    /// video and a document that the screen does not list.
    void WriteShows()
    {
        // The mixed case of the names and the spread over three storages make the expected lists
        // depend on the sorting and merging, not on the order of writing.
        Write(kDevice + QStringLiteral("\\Alpha\\b-talk.mp3"));
        Write(kDevice + QStringLiteral("\\Alpha\\A-clip.mp4"));
        Write(kCard + QStringLiteral("\\Bravo\\c-news.mp3"));
        Write(kCard + QStringLiteral("\\Bravo\\notes.pdf"));
        Write(kInternal + QStringLiteral("\\Alpha\\d-more.mp3"));
        Write(kDevice + QStringLiteral("\\e-loose.wma"));
    }
    // Clicks a fixed point of the header, which opens the folder list below it.
    void TapHeader(CLibraryDlg& s) { QTest::mouseClick(s.Header(), Qt::LeftButton, {}, QPoint(30, 8)); }
    // Expects the folder list to be open already, so it follows TapHeader. The first row with
    // exactly this text is clicked.
    void TapFolder(CLibraryDlg& s, const QString& name)
    {
        ListViewControl& drop = *s.DropDown();
        for (int row = 0; row < drop.RowCount(); ++row) {
            if (drop.RowText(row) == name) {
                // The row's rectangle depends on the scroll position, so the row is brought into
                // view before the rectangle is read.
                drop.EnsureVisible(row);
                QTest::mouseClick(drop.viewport(), Qt::LeftButton, {}, drop.RowRect(row).center());
                // Choosing a folder closes the list, so the loop must not go on over its rows.
                return;
            }
        }
        // Records a failure without stopping the test, so the checks that follow still run and
        // show what was listed instead.
        ADD_FAILURE() << "no folder row " << name.toStdString();
    }
    void Command(CLibraryDlg& s, int id) { s.Dispatch(platform::WM_COMMAND, platform::WPARAM(id), 0); }
};

} // namespace

TEST_F(LibraryDlgTest, TheFolderChooserNarrowsTheListAndFallsBackToAllWhenItsFolderGoes)
{
    WriteShows();
    CLibraryDlg screen(session, current, screens);
    QStringList all, folderRows, bravo, video, audio, alpha;
    bool shownAfterTap = false, hiddenAfterChoice = false;
    QString header;
    int picture = -1;
    Run<CLibraryDlg>(screen, [&](CLibraryDlg& s) {
        all = Names(*s.List());
        TapHeader(s);
        // The focus matters as well as the visibility, because keys have to reach the folder list
        // once it is open.
        shownAfterTap = s.DropDown()->isVisible() && s.DropDown()->hasFocus();
        for (int row = 0; row < s.DropDown()->RowCount(); ++row)
            folderRows.append(s.DropDown()->RowText(row));
        TapFolder(s, QStringLiteral("Bravo"));
        hiddenAfterChoice = !s.DropDown()->isVisible();
        header = s.Header()->Text();
        picture = s.Header()->ImageIndex();
        bravo = Names(*s.List());
        // The list closes with each choice, so the header has to be tapped again before the next
        // one.
        TapHeader(s);
        TapFolder(s, QStringLiteral("[Video]"));
        video = Names(*s.List());
        TapHeader(s);
        TapFolder(s, QStringLiteral("[Audio]"));
        audio = Names(*s.List());
        TapHeader(s);
        TapFolder(s, QStringLiteral("Alpha"));
        alpha = Names(*s.List());
        // Alpha's folder goes from every storage: the refresh shows "[All]".
        QDir(device.Host(kDevice + QStringLiteral("\\Alpha"))).removeRecursively();
        // Both copies have to go: while one storage still has an Alpha folder, the merged folder
        // would still exist.
        QDir(device.Host(kInternal + QStringLiteral("\\Alpha"))).removeRecursively();
        Command(s, 32820);
    });
    EXPECT_EQ(all,
        (QStringList {QStringLiteral("A-clip.mp4"), QStringLiteral("b-talk.mp3"),
            QStringLiteral("c-news.mp3"), QStringLiteral("d-more.mp3"), QStringLiteral("e-loose.wma")}));
    EXPECT_TRUE(shownAfterTap);
    // The three fixed entries come first, then the folder names. Alpha appears once although two
    // storages have one.
    EXPECT_EQ(folderRows,
        (QStringList {QStringLiteral("[All]"), QStringLiteral("[Audio]"), QStringLiteral("[Video]"),
            QStringLiteral("Alpha"), QStringLiteral("Bravo")}));
    EXPECT_TRUE(hiddenAfterChoice);
    EXPECT_EQ(header, QStringLiteral("Bravo"));
    // A named folder has picture 3 in the header; "[All]" has 0, as checked after the refresh.
    EXPECT_EQ(picture, 3);
    EXPECT_EQ(bravo, QStringList {QStringLiteral("c-news.mp3")});
    EXPECT_EQ(video, QStringList {QStringLiteral("A-clip.mp4")});
    EXPECT_EQ(audio,
        (QStringList {QStringLiteral("b-talk.mp3"), QStringLiteral("c-news.mp3"),
            QStringLiteral("d-more.mp3"), QStringLiteral("e-loose.wma")}));
    // Both roots' Alpha folders are one folder; the loose file is in none.
    EXPECT_EQ(alpha,
        (QStringList {
            QStringLiteral("A-clip.mp4"), QStringLiteral("b-talk.mp3"), QStringLiteral("d-more.mp3")}));
    // The chosen folder no longer exists, so the choice itself is reset and not just the rows.
    EXPECT_EQ(screen.CurrentFolder(), QStringLiteral("[All]"));
    EXPECT_EQ(screen.Header()->ImageIndex(), 0);
    EXPECT_EQ(
        Names(*screen.List()), (QStringList {QStringLiteral("c-news.mp3"), QStringLiteral("e-loose.wma")}));
}

TEST_F(LibraryDlgTest, SortingKeepsTicksAndSelectionAndTheMenusFollowTheTicks)
{
    Write(kDevice + QStringLiteral("\\S\\b.mp3"));
    Write(kDevice + QStringLiteral("\\S\\a.mp3"));
    Write(kDevice + QStringLiteral("\\S\\c.mp3"));
    // The times are chosen so that every order differs: c, b, a by title descending; b, c, a by
    // date descending; a, c, b by date ascending.
    SetTimes({{kDevice + QStringLiteral("\\S\\b.mp3"), 300}, {kDevice + QStringLiteral("\\S\\a.mp3"), 100},
        {kDevice + QStringLiteral("\\S\\c.mp3"), 200}});
    CLibraryDlg screen(session, current, screens);
    QStringList titleDesc, dateDesc, dateAsc;
    QList<bool> ticksAfterSort;
    QString selectedAfterSort;
    CapturePopups();
    Run<CLibraryDlg>(screen, [&](CLibraryDlg& s) {
        // The first of three captures of the same menu: no tick, one tick, then every row ticked.
        shown.PressSoftKey(1); // nothing ticked
        Command(s, 32807); // Descending: mode 0 -> 1
        titleDesc = Names(*s.List());
        s.List()->SetCheck(0, true); // c
        s.List()->SelectRow(1); // b
        // Changes the sort key and keeps the direction, so going from title to date does not fall
        // back to ascending.
        Command(s, 32805); // Date while Title descending: Date descending
        dateDesc = Names(*s.List());
        ticksAfterSort = Ticks(*s.List());
        // The name is read rather than the row number, since the row of b.mp3 moves from 1 to 0.
        selectedAfterSort = Names(*s.List())[s.List()->SelectedRow()];
        shown.PressSoftKey(1); // one ticked
        Command(s, 32806); // Ascending
        dateAsc = Names(*s.List());
        Command(s, 40006); // Select All
        shown.PressSoftKey(1); // all ticked
    });
    EXPECT_EQ(
        titleDesc, (QStringList {QStringLiteral("c.mp3"), QStringLiteral("b.mp3"), QStringLiteral("a.mp3")}));
    EXPECT_EQ(
        dateDesc, (QStringList {QStringLiteral("b.mp3"), QStringLiteral("c.mp3"), QStringLiteral("a.mp3")}));
    // The tick was set on row 0, which held c.mp3. After the sort c.mp3 is row 1, and the tick has
    // gone with it.
    EXPECT_EQ(ticksAfterSort, (QList<bool> {false, true, false}));
    EXPECT_EQ(selectedAfterSort, QStringLiteral("b.mp3"));
    EXPECT_EQ(
        dateAsc, (QStringList {QStringLiteral("a.mp3"), QStringLiteral("c.mp3"), QStringLiteral("b.mp3")}));
    // The order chosen last, date ascending, is kept in the settings as 2; title ascending is 0
    // and title descending 1.
    EXPECT_EQ(session.Settings().GetLibrarySortMode(), 2u);

    ASSERT_EQ(popups.size(), 3);
    const MenuItem& none = popups[0];
    EXPECT_FALSE(none.Find(kPlay)->enabled);
    EXPECT_FALSE(none.Find(kDelete)->enabled);
    // Properties works on the selected row and needs no tick, unlike Play and Delete.
    EXPECT_TRUE(none.Find(kProperties)->enabled);
    ASSERT_EQ(none.items.size(), 7);
    EXPECT_EQ(none.items[4].command, 40006);
    EXPECT_EQ(none.items[4].text, QStringLiteral("Select All"));
    EXPECT_EQ(none.items[5].command, 32820);
    // Title and Ascending carry the marks at first; in the next capture Date and Descending do.
    EXPECT_TRUE(none.Find(32804)->checked);
    EXPECT_TRUE(none.Find(32806)->checked);
    EXPECT_FALSE(none.Find(32805)->checked);
    const MenuItem& one = popups[1];
    EXPECT_TRUE(one.Find(kPlay)->enabled);
    EXPECT_TRUE(one.Find(kDelete)->enabled);
    EXPECT_EQ(one.items[4].command, 40006);
    EXPECT_TRUE(one.Find(32805)->checked);
    EXPECT_TRUE(one.Find(32807)->checked);
    EXPECT_EQ(popups[2].items[4].command, 40007);
    EXPECT_EQ(popups[2].items[4].text, QStringLiteral("Deselect All"));
    // The item changes its command along with its text, so 40006 is no longer in the menu at all.
    EXPECT_EQ(popups[2].Find(40006), nullptr);
}

TEST_F(LibraryDlgTest, AnEmptyLibraryGreysEverythingThatNeedsARow)
{
    CLibraryDlg screen(session, current, screens);
    QString empty;
    CapturePopups();
    Run<CLibraryDlg>(screen, [&](CLibraryDlg& s) {
        empty = s.List()->ShownEmptyText();
        shown.PressSoftKey(1);
    });
    EXPECT_EQ(empty, QStringLiteral("There are no items."));
    ASSERT_EQ(popups.size(), 1);
    // Without rows there is nothing to select or tick, so even Properties and Select All are grey.
    for (int id : {kPlay, kDelete, kProperties, 40006})
        EXPECT_FALSE(popups[0].Find(id)->enabled) << id;
}

TEST_F(LibraryDlgTest, PlayHandsTheTickedRowsToThePlayerInRowOrderAndUnticksThem)
{
    Write(kDevice + QStringLiteral("\\S\\Q&A <live>.mp3"));
    Write(kCard + QStringLiteral("\\T\\b.mp4"));
    Write(kCard + QStringLiteral("\\T\\c.mp3"));
    session.Settings().SetLibrarySortMode(1); // title descending: the play order
    CLibraryDlg screen(session, current, screens);
    QList<bool> ticksAfter;
    // Starts as true, so the check below fails if the callback ends before this is read.
    bool playlistAfterSecondPlay = true;
    Run<CLibraryDlg>(screen, [&](CLibraryDlg& s) {
        s.List()->SetCheck(0, true); // c.mp3
        s.List()->SetCheck(2, true); // Q&A <live>.mp3
        Command(s, kPlay);
        // Read straight after Play and before the wait: the ticks go without waiting for the
        // player.
        ticksAfter = Ticks(*s.List());
        // The second Play deletes the playlist, so the player must have run with it first.
        ASSERT_TRUE(player.WaitForRun());
        // Nothing ticked now: the library's Play deletes the old list and
        // starts nothing.
        Command(s, kPlay);
        playlistAfterSecondPlay = QFile::exists(device.Host(platform::ShellOpen::PlaylistPath()));
    });
    EXPECT_EQ(ticksAfter, (QList<bool> {false, false, false}));
    // The player gets one argument, the playlist's path on the host, and not the single files.
    EXPECT_EQ(player.Arguments(), QStringList {device.Host(platform::ShellOpen::PlaylistPath())});
    EXPECT_FALSE(playlistAfterSecondPlay);
}

// The tests' desktop has no application for any type (DesktopSandbox).
TEST_F(LibraryDlgTest, WithoutAPlayerOrADesktopApplicationPlaySaysHowToChooseOne)
{
    Write(kDevice + QStringLiteral("\\S\\a.opus"));
    // Stores a command that goes through the desktop, so that Play gets as far as asking for an
    // application that is not there.
    ASSERT_TRUE(platform::ShellOpen::SetPlayerCommand(
        session.Registry(), QStringLiteral("xdg-open \"%1\""))); // the first start's
    CLibraryDlg screen(session, current, screens);
    ScopedMessageBoxes boxes;
    Run<CLibraryDlg>(screen, [&](CLibraryDlg& s) {
        s.List()->SetCheck(0, true);
        Command(s, kPlay);
    });
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_TRUE(boxes.boxes[0].text.contains(QLatin1String("podcasts-cli player COMMAND")))
        << boxes.boxes[0].text.toStdString();
    // The text also names the playlist, which has been written by then and can be opened by hand.
    EXPECT_TRUE(boxes.boxes[0].text.contains(device.Host(platform::ShellOpen::PlaylistPath())));
    EXPECT_FALSE(player.HasRun());
}

TEST_F(LibraryDlgTest, ThePlaylistReadsBackAsTheTickedFilesAndAListThatCannotBeWrittenKeepsTheTicks)
{
    // Characters that need care in a playlist: &, < and > have a meaning in markup, and the next
    // name adds a %s and a letter outside ASCII. They must come back unchanged.
    Write(kDevice + QStringLiteral("\\S\\Q&A <live>.mp3"));
    Write(kDevice + QStringLiteral("\\S\\%s k\u00f6ln.mp3"));
    Write(kDevice + QStringLiteral("\\S\\skip.mp3"));
    CLibraryDlg screen(session, current, screens);
    std::optional<Played> played;
    QList<bool> ticksAfterFailure;
    ScopedMessageBoxes boxes;
    Run<CLibraryDlg>(screen, [&](CLibraryDlg& s) {
        s.List()->SetCheck(0, true);
        s.List()->SetCheck(1, true);
        Command(s, kPlay);
        played = ReadPlaylist();
        // The playlist's place is taken by a folder: nothing can be written.
        QFile::remove(device.Host(platform::ShellOpen::PlaylistPath()));
        // The folder x inside keeps the new folder from being empty, so a plain delete cannot
        // clear the place for a new playlist either.
        device.MakeFolder(platform::ShellOpen::PlaylistPath() + QStringLiteral("\\x"));
        // The first Play has taken the other two ticks away, so row 2 is the only one ticked when
        // the write fails.
        s.List()->SetCheck(2, true);
        Command(s, kPlay);
        ticksAfterFailure = Ticks(*s.List());
    });
    ASSERT_TRUE(played.has_value());
    // Titles are the file names without their extension; the hrefs below are full paths on the
    // host.
    EXPECT_EQ(played->titles, (QStringList {QStringLiteral("%s k\u00f6ln"), QStringLiteral("Q&A <live>")}));
    EXPECT_EQ(played->hrefs,
        (QStringList {device.Host(kDevice + QStringLiteral("\\S\\%s k\u00f6ln.mp3")),
            device.Host(kDevice + QStringLiteral("\\S\\Q&A <live>.mp3"))}));
    // The tick stays after the failure, so the user can try again without choosing anew.
    EXPECT_EQ(ticksAfterFailure, (QList<bool> {false, false, true}));
    // One box for two Plays: the first one succeeded without a message.
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Creating \\Windows\\TobrinPlayer.m3u\r\n failed."));
    EXPECT_EQ(boxes.boxes[0].style & 0xFFFFu, MB_ICONERROR);
}

TEST_F(LibraryDlgTest, DeleteAsksFirstDeletesTheTickedFilesAndNamesTheOneThatStays)
{
    Write(kDevice + QStringLiteral("\\S\\a.mp3"));
    Write(kDevice + QStringLiteral("\\S\\b.mp3"));
    Write(kDevice + QStringLiteral("\\S\\c.mp3"));
    Write(kDevice + QStringLiteral("\\S\\d.mp3"));
    // Lies directly in the device's root, outside the folders the library looks through.
    const QString outside = device.Host(QStringLiteral("\\outside.mp3"));
    Write(QStringLiteral("\\outside.mp3"));
    CLibraryDlg screen(session, current, screens);
    QStringList afterNo;
    QStringList texts;
    ScopedMessageBoxes no(IDNO);
    Run<CLibraryDlg>(screen, [&](CLibraryDlg& s) {
        for (int row : {0, 1, 2})
            s.List()->SetCheck(row, true);
        // After No the ticks must stay as they are, since the second Delete below relies on them
        // without setting them again.
        Command(s, kDelete);
        afterNo = Names(*s.List());
        // b.mp3 is now a link to a file outside every storage: it is not
        // deleted, and neither is the file it leads to.
        const QString b = device.Host(kDevice + QStringLiteral("\\S\\b.mp3"));
        QFile::remove(b);
        QFile::link(outside, b);
        // Takes over from the outer one, whose count therefore stays at one. The texts are copied
        // because these boxes go when the callback returns.
        ScopedMessageBoxes yes(IDYES);
        Command(s, kDelete);
        for (const auto& box : yes.boxes)
            texts.append(box.text);
    });
    EXPECT_EQ(no.boxes.size(), 1);
    EXPECT_EQ(no.boxes[0].text, QStringLiteral("Are you sure you want to delete these files?"));
    EXPECT_EQ(no.boxes[0].style & 0xFFFFu, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(afterNo.size(), 4);
    // One question for the three files, then one message for b.mp3. The third file, c.mp3, is
    // deleted all the same, so a failure does not stop the rest.
    EXPECT_EQ(texts,
        (QStringList {QStringLiteral("Are you sure you want to delete these files?"),
            QStringLiteral(
                "Cannot delete \"%1\".\n A sharing violation has occurred. The source or destination "
                "file may be in use. ")
                .arg(platform::HostPath::AfterDevicePath(kDevice + QStringLiteral("\\S\\b.mp3")))}));
    // What is left is d.mp3, which was never ticked, and b.mp3, whose link is still there.
    EXPECT_EQ(Names(*screen.List()), (QStringList {QStringLiteral("b.mp3"), QStringLiteral("d.mp3")}));
    EXPECT_FALSE(QFile::exists(device.Host(kDevice + QStringLiteral("\\S\\a.mp3"))));
    EXPECT_FALSE(QFile::exists(device.Host(kDevice + QStringLiteral("\\S\\c.mp3"))));
    EXPECT_TRUE(QFile::exists(outside));
    // The library's own records have to agree with the rows: two files, not the four it began
    // with.
    EXPECT_EQ(session.Library().Recent().size(), 2u);
}

TEST_F(LibraryDlgTest, PropertiesShowTheFileAndNoSizeOrDateOnceItIsGone)
{
    // The size is counted in powers of ten: 1500000 bytes are shown as 1.50 MB, where a megabyte
    // of 1048576 bytes would give 1.43.
    Write(kCard + QStringLiteral("\\Show\\talk.mp3"), QByteArray(1500000, 'x'));
    CLibraryDlg screen(session, current, screens);
    // The first Properties screen fills present and the second fills gone; which one is next
    // depends on whether present is still empty.
    QStringList present, gone;
    QString titleAfter;
    other = [&](ScreenFrame& p) {
        auto* properties = qobject_cast<PropertiesScreen*>(&p);
        ASSERT_NE(properties, nullptr);
        (present.isEmpty() ? present : gone) = properties->Texts();
        // Ends the inner screen so that the command that opened it returns to the callback below.
        p.EndScreen(IDOK);
    };
    Run<CLibraryDlg>(screen, [&](CLibraryDlg& s) {
        Command(s, kProperties);
        // The file goes without a refresh, so its row is still there and can still be asked for
        // its properties.
        QFile::remove(device.Host(kCard + QStringLiteral("\\Show\\talk.mp3")));
        Command(s, kProperties);
        // The inner screen showed a title of its own, so this checks that the library's title is
        // back.
        titleAfter = shown.ShownTitle();
    });
    EXPECT_EQ(titleAfter, QStringLiteral("Library"));
    // Labels and values alternate: index 0 is a label and 1 its value. Size and date are the
    // values at 7 and 9.
    ASSERT_EQ(present.size(), 10);
    EXPECT_EQ(present[0], QStringLiteral("Title"));
    EXPECT_EQ(present[1], QStringLiteral("talk"));
    // The folder as the device names it, then where the desktop finds it.
    EXPECT_EQ(present[3],
        kCard + QStringLiteral("\\Show\r\n(") + platform::HostPath::Shown(kCard + QStringLiteral("\\Show"))
            + QLatin1Char(')'));
    EXPECT_TRUE(present[3].endsWith(QLatin1String("/Show)"))) << qPrintable(present[3]);
    EXPECT_EQ(present[5], QStringLiteral("mp3"));
    EXPECT_EQ(present[7], QStringLiteral("1.50 MB"));
    EXPECT_FALSE(present[9].isEmpty());
    ASSERT_EQ(gone.size(), 10);
    // A missing file still gives the full set of ten texts, with a size of zero and an empty date
    // in place of an error.
    EXPECT_EQ(gone[7], QStringLiteral("0B"));
    EXPECT_TRUE(gone[9].isEmpty());
}

TEST_F(LibraryDlgTest, TheCardTakenOutWhileAFolderOfItIsChosenFallsBackToAll)
{
    Write(kCard + QStringLiteral("\\CardShow\\on-card.mp3"));
    Write(kDevice + QStringLiteral("\\Home\\at-home.mp3"));
    CLibraryDlg screen(session, current, screens);
    QStringList onCard;
    // Has to exist before the message is sent, as it captures the trace line checked at the end.
    platform::TraceCapture trace;
    Run<CLibraryDlg>(screen, [&](CLibraryDlg& s) {
        TapHeader(s);
        TapFolder(s, QStringLiteral("CardShow"));
        onCard = Names(*s.List());
        // The files are gone before the message arrives, so the refresh that follows no longer
        // finds the card's folder.
        QDir(card.path()).removeRecursively();
        s.Dispatch(platform::WM_DEVICECHANGE, platform::DBT_DEVICEREMOVECOMPLETE, 0);
        QCoreApplication::processEvents(); // the posted Refresh
    });
    EXPECT_EQ(onCard, QStringList {QStringLiteral("on-card.mp3")});
    EXPECT_EQ(screen.CurrentFolder(), QStringLiteral("[All]"));
    EXPECT_EQ(screen.Header()->Text(), QStringLiteral("[All]"));
    // Back on "[All]" the list shows the other storage's file, which was hidden while CardShow was
    // chosen.
    EXPECT_EQ(Names(*screen.List()), QStringList {QStringLiteral("at-home.mp3")});
    EXPECT_EQ(session.Library().FindFolder(QStringLiteral("CardShow")), nullptr);
    EXPECT_TRUE(trace.Contains(QStringLiteral(
        "<TobPly> : [CLibraryDlg::OnDeviceChanged] Storage Card Remove (DBT_DEVICEREMOVECOMPLETE)\r\n")));
}

TEST_F(LibraryDlgTest, AnInsertedCardIsListedAfterTheRefreshItLeadsTo)
{
    // Takes away the card that the fixture provides, so the screen starts without one and the
    // later arrival is a real change.
    platform::Device::UnmapFolder(QStringLiteral("Storage Card"));
    Write(kDevice + QStringLiteral("\\Home\\at-home.mp3"));
    QTemporaryDir inserted;
    QDir().mkpath(inserted.path() + QStringLiteral("/Podcasts/Show"));
    QFile file(inserted.path() + QStringLiteral("/Podcasts/Show/new.mp3"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    // Closed here, so the content is on disk before the screen scans the folder.
    file.close();
    CLibraryDlg screen(session, current, screens);
    QStringList before;
    // Starts as true, so the false expected below has to come from the screen.
    bool waiting = true;
    Run<CLibraryDlg>(screen, [&](CLibraryDlg& s) {
        before = Names(*s.List());
        // The card is mapped before the message is sent, which is why the first look already finds
        // it and no waiting is needed.
        platform::Device::MapFolder(
            QStringLiteral("Storage Card"), inserted.path(), platform::Device::Mapping::PlainFolder);
        s.Dispatch(platform::WM_DEVICECHANGE, platform::DBT_DEVICEARRIVAL, 0);
        waiting = s.CardWait().IsWaiting();
        QCoreApplication::processEvents();
    });
    EXPECT_EQ(before, QStringList {QStringLiteral("at-home.mp3")});
    EXPECT_FALSE(waiting); // the card was there at the first look
    EXPECT_EQ(screen.CardWait().Tries(), 1);
    EXPECT_EQ(
        Names(*screen.List()), (QStringList {QStringLiteral("at-home.mp3"), QStringLiteral("new.mp3")}));
}

// Uses the whole application with its main frame instead of a single screen, because moving from
// one screen to the next is the frame's work.
class LibraryNavigation : public AppTest { };

TEST_F(LibraryNavigation, TheMainViewsButtonsAndChangeMenusOpenTheLibraryScreens)
{
    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    frame.show();
    QStringList opened;
    // Called for the screens as they start and answers them with a command, so the chain runs
    // without input.
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (qobject_cast<CLibraryDlg*>(&s)) {
            opened.append(QStringLiteral("library"));
            // Change > Last 10 Podcasts
            s.Dispatch(platform::WM_COMMAND, ID_LAST_PODCASTS, 0);
        } else if (qobject_cast<CLastPodcastDlg*>(&s)) {
            opened.append(QStringLiteral("recent"));
            // Change > Library the first time, Main the second.
            s.Dispatch(platform::WM_COMMAND, opened.size() < 3 ? ID_LIBRARY : ID_MAIN, 0);
        } else {
            opened.append(QStringLiteral("other"));
            // A screen that does not belong here is noted and ended, so the test fails on the list
            // of names and does not hang.
            s.EndScreen(ID_MAIN);
        }
    });
    // Send comes back after the chain has ended, so the list can be checked on the next line.
    platform::Messages::Send(frame.View().Handle(), platform::WM_COMMAND, ID_LIBRARY, 0);
    EXPECT_EQ(opened,
        (QStringList {QStringLiteral("library"), QStringLiteral("recent"), QStringLiteral("library"),
            QStringLiteral("recent")}));
    EXPECT_EQ(CloseAndRun(frame), 0);
}

TEST_F(LibraryDlgTest, ARowWhoseFileAScanPrunedNamesNothingAndPlaysNothing)
{
    Write(kDevice + QStringLiteral("\\S\\a.mp3"));
    Write(kDevice + QStringLiteral("\\S\\b.mp3"));
    session.Settings().SetLibrarySortMode(0); // title ascending: a, b
    CLibraryDlg screen(session, current, screens);
    std::optional<Played> played;
    Run<CLibraryDlg>(screen, [&](CLibraryDlg& s) {
        ASSERT_EQ(Names(*s.List()), (QStringList {"a.mp3", "b.mp3"}));
        s.List()->SetCheck(0, true);
        s.List()->SetCheck(1, true);
        // The file goes and a scan prunes its entry; the list is not filled again.
        QFile::remove(device.Host(kDevice + QStringLiteral("\\S\\b.mp3")));
        // Scans through the session, not through the screen's refresh command, so the library
        // drops the entry while the screen keeps its row.
        session.Library().RefreshLibrary();
        EXPECT_EQ(s.List()->RowCount(), 2);
        EXPECT_NE(s.EntryOfRow(0), nullptr);
        // A row can outlive its entry, so a caller has to expect null here even for a valid row
        // number.
        EXPECT_EQ(s.EntryOfRow(1), nullptr);
        Command(s, kPlay);
        played = ReadPlaylist();
        // Both ticks go, including that of the row that had nothing to play.
        EXPECT_EQ(Ticks(*s.List()), (QList<bool> {false, false}));
    });
    ASSERT_TRUE(played.has_value());
    // The row without an entry is left out and the remaining file is still played.
    EXPECT_EQ(played->titles, QStringList {QStringLiteral("a")});
}
