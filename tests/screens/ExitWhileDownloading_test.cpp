// SPDX-License-Identifier: MIT
#include "screens/downloads/ExitWhileDownloading.h"

#include "episodes/PartialRecord.h"
#include "helpers/RangeServer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "helpers/WaitUntil.h"
#include "net/CConnectionManager.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "screens/episodes/CDownloadFileDlg.h"
#include "settings/CSettings.h"
#include "ui/ScreenProbe.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Checks the question asked when the program is closed during a download. A slowed server keeps a
// transfer of this many bytes going while Confirm is called from inside the running download
// screen. The test runs once with Yes and once with No, and in both cases a partial file and its
// record have to remain. A separate test covers closing with no download screens at all.
constexpr std::int64_t kSize = 2 * 1000 * 1000;

class ExitQuestion : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        session.Connections().OnReachabilityChanged(Reachability::Online);
        server.SetFile(std::string(size_t(kSize), 'x'), "\"e1\"");
        // The rate is held down so that the transfer is still under way when the question comes.
        server.SetRate(500 * 1000);
        ASSERT_TRUE(server.Start());
    }

    FeedItem Item() const { return server.Episode(QStringLiteral("Long"), QStringLiteral("/long.mp3")); }

    // Declared first, so the variable is set before the session is built and requests to the
    // loopback address go past any proxy.
    ScopedEnv noProxy {"no_proxy", "127.0.0.1"};
    TempDevice temp;
    TestSession session {temp};
    RangeServer server;
    ShownDevice device;
};

} // namespace

TEST_P(ExitQuestion, NoKeepsTheDownloadRunningYesStopsItAndKeepsThePartial)
{
    const int answer = GetParam();
    ScopedMessageBoxes boxes(answer);
    CDownloadFileDlg screen(session);
    screen.SetRequest(QStringLiteral("Show"), Item());
    bool confirmed = false;
    bool runningAfter = false;
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (&s != &screen)
            return;
        // Waiting for more than 100000 bytes makes sure there is a partial file worth keeping; its
        // size is checked against the same number at the end.
        ASSERT_TRUE(WaitUntil([&] { return screen.Download().ReceivedLength() > 100000; }));
        confirmed = ExitWhileDownloading::Confirm(&device, session, {&screen});
        runningAfter = screen.Download().IsDownloading();
        // The list of retry delays is emptied before the stop, so no delayed retry is left to wait
        // for.
        screen.Download().SetRetryDelays({});
        // After No the download is still running, so the test stops it itself. Either way the
        // screen ends only once the transfer has.
        if (runningAfter)
            screen.Download().Stop();
        WaitUntil([&] { return !screen.Download().IsDownloading(); });
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);

    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text,
        QStringLiteral("A download is in progress. Stop it and exit? It will resume next time."));
    EXPECT_EQ(boxes.boxes[0].style & MB_YESNO, MB_YESNO);
    EXPECT_EQ(confirmed, answer == IDYES);
    EXPECT_EQ(runningAfter, answer != IDYES);
    const QString partial = screen.Download().PartialPath();
    EXPECT_GT(QFileInfo(temp.Host(partial)).size(), 100000);
    EXPECT_TRUE(PartialRecord::Load(partial));
}

INSTANTIATE_TEST_SUITE_P(Answer, ExitQuestion, ::testing::Values(IDYES, IDNO),
    [](const auto& info) { return info.param == IDYES ? "Yes" : "No"; });

TEST(ExitWhileDownloading, NothingDownloadingClosesWithoutAQuestion)
{
    TempDevice temp;
    TestSession session {temp};
    ASSERT_TRUE(session.Settings().Load());
    // The prepared answer is No, so Confirm can return true here only by not asking.
    ScopedMessageBoxes boxes(IDNO);
    ShownDevice device;
    EXPECT_TRUE(ExitWhileDownloading::Confirm(&device, session, {}));
    EXPECT_TRUE(boxes.boxes.isEmpty());
}
