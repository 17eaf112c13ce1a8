// SPDX-License-Identifier: MIT
#include "screens/library/CLastPodcastDlg.h"

#include "LibraryScreenFixture.h"

#include <QTest>

using namespace ui;

namespace {

// Checks that CLastPodcastDlg lists the ten newest audio and video files across the storages,
// plays the ticked ones, and keeps its menus and rows right when ticks change or the card goes.
// The tests write files, give them times with SetTimes and then create the screen. Run's callback
// sends commands and stores what it sees for the checks afterwards. Commands go straight to the
// screen, so they arrive even when their menu item is greyed.
class LastPodcastDlgTest : public LibraryScreenTest {
protected:
    void Command(CLastPodcastDlg& s, int id) { s.Dispatch(platform::WM_COMMAND, platform::WPARAM(id), 0); }
};

} // namespace

TEST_F(LastPodcastDlgTest, TheTenNewestAudioAndVideoFilesArePlayedNewestFirstAndUnticked)
{
    QList<QPair<QString, std::uint64_t>> times;
    // Makes ep01 to ep12 with times 1001 to 1012, so a higher number is a newer file. The number
    // is padded to two digits.
    for (int i = 1; i <= 12; ++i) {
        const QString path = kDevice + QStringLiteral("\\Show\\ep%1.mp3").arg(i, 2, 10, QLatin1Char('0'));
        Write(path);
        times.append({path, std::uint64_t(1000 + i)});
    }
    Write(kCard + QStringLiteral("\\Other\\clip.mp4"));
    Write(kCard + QStringLiteral("\\Other\\newest.pdf"));
    times.append({kCard + QStringLiteral("\\Other\\clip.mp4"), 1005}); // as old as ep05, found after it
    // The newest file of all, but neither audio nor video, so it must not take one of the ten
    // places.
    times.append({kCard + QStringLiteral("\\Other\\newest.pdf"), 5000});
    SetTimes(times);
    // Known content, so that a Play with nothing ticked can be seen to leave the file alone.
    device.WriteFile(platform::ShellOpen::PlaylistPath(), "old");

    CLastPodcastDlg screen(session, screens);
    QStringList rows;
    QByteArray playlistWithoutTicks;
    QList<bool> ticksAfter;
    int stillRunning = 0;
    Run<CLastPodcastDlg>(screen, [&](CLastPodcastDlg& s) {
        rows = Names(*s.List());
        // Nothing ticked: the old playlist stays and nothing starts.
        Command(s, 32823);
        // If the file could not be opened the text would stay empty, and the comparison with "old"
        // would fail.
        QFile old(device.Host(platform::ShellOpen::PlaylistPath()));
        if (old.open(QIODevice::ReadOnly))
            playlistWithoutTicks = old.readAll();
        // Enter and a double tap open nothing here.
        QTest::keyClick(s.List(), Qt::Key_Return);
        QTest::mouseDClick(s.List()->viewport(), Qt::LeftButton, {}, s.List()->RowRect(1).center());
        stillRunning = s.IsRunning();
        // Ticks the ten rows, so that the same command that did nothing before now plays them.
        Command(s, 40006);
        Command(s, 32823);
        ticksAfter = Ticks(*s.List());
    });
    // Eight files from ep12 down to ep05, then clip.mp4 with the same time as ep05, then ep04 make
    // ten; ep01 to ep03 fall off the end.
    const QStringList newest {QStringLiteral("ep12.mp3"), QStringLiteral("ep11.mp3"),
        QStringLiteral("ep10.mp3"), QStringLiteral("ep09.mp3"), QStringLiteral("ep08.mp3"),
        QStringLiteral("ep07.mp3"), QStringLiteral("ep06.mp3"), QStringLiteral("ep05.mp3"),
        QStringLiteral("clip.mp4"), QStringLiteral("ep04.mp3")};
    EXPECT_EQ(rows, newest);
    EXPECT_EQ(playlistWithoutTicks, QByteArray("old"));
    EXPECT_TRUE(stillRunning);
    EXPECT_EQ(ticksAfter, QList<bool>(10, false));
    // The player starts on its own, so the test waits for it before it reads the playlist.
    ASSERT_TRUE(player.WaitForRun());
    const std::optional<Played> played = ReadPlaylist();
    ASSERT_TRUE(played.has_value());
    QStringList titles = newest;
    for (QString& t : titles)
        t.chop(4);
    EXPECT_EQ(played->titles, titles);
    EXPECT_EQ(played->hrefs.first(), device.Host(kDevice + QStringLiteral("\\Show\\ep12.mp3")));
}

TEST_F(LastPodcastDlgTest, MenuStatePropertiesAndTheCardTakenOut)
{
    Write(kCard + QStringLiteral("\\Show\\card.mp3"), QByteArray(2500, 'x'));
    Write(kDevice + QStringLiteral("\\Show\\home.mp3"));
    // The file on the card is the newer one, so it is row 0, the row whose properties are shown
    // below.
    SetTimes({{kCard + QStringLiteral("\\Show\\card.mp3"), 200},
        {kDevice + QStringLiteral("\\Show\\home.mp3"), 100}});
    CLastPodcastDlg screen(session, screens);
    QStringList properties;
    QString titleAfter;
    QStringList afterRemoval;
    // Receives the screen opened on top of the one under test. It has to end that screen, or the
    // command that opened it would not return.
    other = [&](ScreenFrame& p) {
        if (auto* props = qobject_cast<PropertiesScreen*>(&p))
            properties = props->Texts();
        p.EndScreen(IDOK);
    };
    CapturePopups();
    int result = Run<CLastPodcastDlg>(screen, [&](CLastPodcastDlg& s) {
        // Opens the menu with nothing ticked; the second press, after both rows are ticked,
        // captures it again for comparison.
        shown.PressSoftKey(1);
        s.List()->SetCheck(0, true);
        s.List()->SetCheck(1, true);
        shown.PressSoftKey(1);
        Command(s, 32825);
        titleAfter = shown.ShownTitle();
        QDir(card.path()).removeRecursively();
        s.Dispatch(platform::WM_DEVICECHANGE, platform::DBT_DEVICEREMOVECOMPLETE, 0);
        // The list is read after the pending events have run, as the removal may be handled
        // through them.
        QCoreApplication::processEvents();
        afterRemoval = Names(*s.List());
        Command(s, ID_LIBRARY); // Change > Library
    });
    EXPECT_EQ(result, ID_LIBRARY);
    ASSERT_EQ(popups.size(), 2);
    ASSERT_EQ(popups[0].items.size(), 5);
    // With both rows ticked the same place holds 40007 instead of 40006.
    EXPECT_EQ(popups[0].items[2].command, 40006);
    EXPECT_EQ(popups[0].items[3].command, 32820);
    EXPECT_FALSE(popups[0].Find(32823)->enabled);
    EXPECT_TRUE(popups[0].Find(32825)->enabled);
    EXPECT_EQ(popups[1].items[2].command, 40007);
    EXPECT_TRUE(popups[1].Find(32823)->enabled);
    // Labels and values alternate, so the odd indexes hold the values: 1 is the title, 7 the size.
    // The 2500 bytes written above show as whole kilobytes.
    ASSERT_EQ(properties.size(), 10);
    EXPECT_EQ(properties[1], QStringLiteral("card"));
    EXPECT_EQ(properties[7], QStringLiteral("2 KB"));
    EXPECT_EQ(titleAfter, QStringLiteral("Last 10 Podcasts"));
    EXPECT_EQ(afterRemoval, QStringList {QStringLiteral("home.mp3")});
}
