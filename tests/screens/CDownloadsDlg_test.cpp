// SPDX-License-Identifier: MIT
#include "screens/downloads/CDownloadsDlg.h"

#include "helpers/RangeServer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "helpers/WaitUntil.h"
#include "net/CConnectionManager.h"
#include "settings/CSettings.h"
#include "ui/ListViewControl.h"
#include "ui/ScreenProbe.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace ui;

namespace {

// Checks that the downloads screen lists the queue with live states and that its stop and resume
// commands act on the selected row. The test fills the session's queue first, then opens the
// screen over it; a start hook stops and resumes the first download and takes a copy of the rows
// after each step. The server's speed is the lever: it is limited so that the first download can
// be caught halfway, and released so that it can finish.
constexpr std::int64_t kSize = 1000 * 1000;

class DownloadsScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        session.Connections().OnReachabilityChanged(Reachability::Online);
        // The second argument is the tag that a resumed request has to send back; the last check
        // of the test looks for it.
        server.SetFile(std::string(size_t(kSize), 'd'), "\"d1\"");
        server.SetRate(400 * 1000);
        ASSERT_TRUE(server.Start());
        session.Downloads().SetRetryDelays({});
    }

    QStringList Rows(const CDownloadsDlg& screen) const
    {
        QStringList rows;
        for (int row = 0; row < screen.List()->RowCount(); ++row)
            rows.append(screen.List()->RowText(row));
        return rows;
    }

    // Keeps both loopback addresses used here away from a configured proxy. It is declared first,
    // so it is in force before the session and the server are built.
    ScopedEnv noProxy {"no_proxy", "127.0.0.1,127.0.0.2"};
    TempDevice temp;
    TestSession session {temp};
    RangeServer server;
    ShownDevice device;
};

} // namespace

TEST_F(DownloadsScreen, ListsEachDownloadWithItsStateAndStopsAndResumesTheSelectedOne)
{
    DownloadQueue& queue = session.Downloads();
    // The id is kept because the queue is asked about this download by id, while the screen is
    // addressed by row.
    const int running = queue.Enqueue(
        QStringLiteral("Show"), server.Episode(QStringLiteral("First"), QStringLiteral("/1.mp3")));
    queue.Enqueue(QStringLiteral("Show"), server.Episode(QStringLiteral("Second"), QStringLiteral("/2.mp3")));
    // Nothing listens on this port: the download fails at once with its cause.
    FeedItem unreachable = server.Episode(QStringLiteral("Third"), QStringLiteral("/3.mp3"));
    unreachable.enclosure.url = QStringLiteral("http://127.0.0.2:9/3.mp3");
    queue.Enqueue(QStringLiteral("Other"), unreachable);
    ASSERT_GT(running, 0);

    CDownloadsDlg screen(session);
    QStringList atStart;
    QStringList afterStop;
    QStringList afterResume;
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (&s != &screen)
            return;
        ASSERT_TRUE(WaitUntil([&] {
            return queue.Find(running)->received > 100000
                && Rows(screen).last().startsWith(QLatin1String("Failed"));
        }));
        // By now more than 100000 of the 1000000 bytes are in and the third row shows its failure,
        // so the three rows show three different states.
        atStart = Rows(screen);
        // Stop and resume carry no id, so the row has to be selected before they are sent.
        screen.List()->SelectRow(0);
        s.Dispatch(platform::WM_COMMAND, ID_DOWNLOAD_STOP, 0);
        WaitUntil([&] { return queue.Find(running)->state == DownloadQueue::State::Stopped; });
        afterStop = Rows(screen);
        // Lifts the limit before resuming, so the rest arrives quickly.
        server.SetRate(0);
        s.Dispatch(platform::WM_COMMAND, ID_DOWNLOAD_RESUME, 0);
        WaitUntil([&] { return queue.Find(running)->state == DownloadQueue::State::Done; });
        afterResume = Rows(screen);
        const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        // Leaves a picture of the finished list beside the test program; nothing is compared with
        // it.
        device.grab().save(shots + QStringLiteral("/downloads.png"));
        s.EndScreen(ID_DONE);
    });
    EXPECT_EQ(screen.Run(&device), ID_DONE);

    ASSERT_EQ(atStart.size(), 3);
    // The percentage depends on timing, so only the text before and after it is checked.
    EXPECT_TRUE(atStart[0].startsWith(QStringLiteral("Downloading "))) << atStart[0].toStdString();
    EXPECT_TRUE(atStart[0].endsWith(QStringLiteral("% \u00b7 First"))) << atStart[0].toStdString();
    // One per host: the second waits for the first.
    EXPECT_EQ(atStart[1], QStringLiteral("Queued \u00b7 Second"));
    EXPECT_TRUE(atStart[2].startsWith(QStringLiteral("Failed \u00b7 Third: "))) << atStart[2].toStdString();
    EXPECT_TRUE(afterStop[0].startsWith(QStringLiteral("Stopped "))) << afterStop[0].toStdString();
    EXPECT_EQ(afterResume[0], QStringLiteral("Done \u00b7 First"));
    // The stopped one went on from its partial (whichever of the two the
    // host served first after the stop).
    const auto headers = server.RangeHeaders();
    // A non-empty range together with the tag shows that a download continued from its partial
    // file instead of starting again.
    EXPECT_TRUE(std::any_of(headers.begin(), headers.end(),
        [](const auto& h) { return !h.first.empty() && h.second == "\"d1\""; }));
}
