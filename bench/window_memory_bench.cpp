// SPDX-License-Identifier: MIT
// The window's side of an update, offscreen: the update screen over every
// channel of the device, as "Update all" runs it, then the subscription file
// saved as the channel list saves it; or the episode list of one channel
// opened again and again. Peak memory is measured outside (/usr/bin/time).
//
//   window_memory_bench update [auto]       (on the device of PODCASTS_DEVICE_ROOT)
//   window_memory_bench open TITLE [TIMES]  the episode list of TITLE, TIMES times
//
// "update" prints the run's seconds (from the screen's start to its end) and
// counts. With "auto", AutoDownloadNew is on and the new episodes are queued
// after the update as the window queues them (counted here, not fetched);
// every channel's episodes are then marked seen, so that the next run finds
// each channel known and has its feed read to look for new episodes. "open" prints the median time from the
// screen's start to its episodes filled, once with the channel's feed read from its cached file each time and
// once with the feed already in memory.
#include "episodes/EpisodeStateStore.h"
#include "feeds/Feed.h"
#include "platform/Registry.h"
#include "screens/episodes/CEpisodeListDlg.h"
#include "screens/frame/ProgramScreens.h"
#include "screens/shared/ChannelSelection.h"
#include "screens/update/CUpdateFeedDlg.h"
#include "session/Session.h"
#include "settings/CSettings.h"
#include "subscriptions/SubscriptionStore.h"
#include "ui/DeviceWindow.h"
#include "ui/ListViewControl.h"
#include "ui/MessageBox.h"
#include "ui/WindowConstants.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Every channel becomes one whose episodes were listed, one feed at a time.
void MarkEveryChannelSeen(Session& session)
{
    for (const auto& record : session.Subscriptions().Channels()) {
        Channel* channel = record.get();
        const QString key = EpisodeStateStore::ChannelKey(*channel);
        if (session.EpisodeStates().KnowsChannel(key))
            continue;
        const bool held = channel->feed != nullptr;
        if (held || SubscriptionStore::LoadFeed(channel))
            session.EpisodeStates().MarkSeen(key, *channel->feed, [](const QString&) { return false; });
        if (!held)
            channel->feed.reset();
    }
}

int Update(Session& session, ui::DeviceWindow& device, bool autoDownload)
{
    std::size_t queued = 0;
    // Counted, and kept as the download queue keeps its copies.
    std::vector<FeedItem> copies;
    if (autoDownload) {
        session.Registry().SetDword(platform::Hive::CurrentUser,
            QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings"), QStringLiteral("AutoDownloadNew"),
            1);
        session.AutoDownloads().SetEnqueue([&queued, &copies](std::uint64_t, FeedItem& episode) {
            copies.push_back(episode);
            ++queued;
        });
    }
    std::unique_ptr<CUpdateFeedDlg> screen = CUpdateFeedDlg::ForAllChannels(session);
    // Done as soon as it is offered, as a user would.
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (screen->Update().IsFinished())
            screen->EndScreen(ui::ID_DONE);
    });
    done.start(5);
    QElapsedTimer clock;
    clock.start();
    const int result = screen->Run(&device);
    const double seconds = clock.elapsed() / 1000.0;
    session.Subscriptions().SaveTree();
    const UpdateRun& run = screen->Update();
    double queueSeconds = 0;
    int held = 0;
    if (autoDownload) {
        std::vector<Channel*> all;
        for (const auto& record : session.Subscriptions().Channels())
            all.push_back(record.get());
        clock.restart();
        session.AutoDownloads().AfterUpdate(session.Settings(), session.EpisodeStates(), all);
        queueSeconds = clock.elapsed() / 1000.0;
        for (const Channel* channel : all)
            held += channel->feed ? 1 : 0;
    }
    std::printf("update: %.3f s, %d/%d updated (%d changed, %d unchanged, %d failed), result %d", seconds,
        run.Updated(), run.Total(), run.Changed(), run.Unchanged(), run.Failed(), result);
    if (autoDownload) {
        std::printf("; auto-download %.3f s, %zu queued, %d feeds held after", queueSeconds, queued, held);
        MarkEveryChannelSeen(session);
    }
    std::printf("\n");
    return run.Updated() == run.Total() ? 0 : 1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

int Open(Session& session, ui::DeviceWindow& device, const QString& title, int times)
{
    Channel* channel = session.Subscriptions().Index().FindChannelByTitle(title);
    if (!channel) {
        std::fprintf(stderr, "window_memory_bench: no channel \"%s\"\n", qPrintable(title));
        return 2;
    }
    ProgramScreens screens(session);
    ChannelSelection current(session.Subscriptions());
    int rows = 0;
    const auto openOnce = [&](bool fromCache) {
        if (fromCache)
            channel->feed.reset();
        CEpisodeListDlg screen(session, current, screens);
        screen.SetChannel(channel);
        QElapsedTimer clock;
        double ms = 0;
        ui::ScreenFrame::SetStartHookForTest([&](ui::ScreenFrame& s) {
            ms = clock.nsecsElapsed() / 1e6;
            rows = screen.List()->RowCount();
            s.EndScreen(ui::IDCANCEL);
        });
        clock.start();
        screen.Run(&device);
        ui::ScreenFrame::SetStartHookForTest(nullptr);
        return ms;
    };
    std::vector<double> cold;
    std::vector<double> warm;
    for (int i = 0; i < times; ++i) {
        cold.push_back(openOnce(true));
        warm.push_back(openOnce(false));
    }
    std::printf("open: %d rows, %.1f ms with the feed read from its cache, %.1f ms with it in memory "
                "(medians of %d)\n",
        rows, Median(cold), Median(warm), times);
    return rows > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    const bool autoDownload = mode == QLatin1String("update") && args.value(2) == QLatin1String("auto");
    if (!(mode == QLatin1String("update") && (args.size() == 2 || (args.size() == 3 && autoDownload)))
        && !(mode == QLatin1String("open") && (args.size() == 3 || args.size() == 4))) {
        std::fprintf(stderr, "usage: window_memory_bench update [auto] | open TITLE [TIMES]\n");
        return 2;
    }
    Session session;
    if (!session.Open() || !session.Settings().Load() || !session.Subscriptions().LoadTree()) {
        std::fprintf(stderr, "window_memory_bench: the device cannot be opened\n");
        return 2;
    }
    // A box would wait for a user: report it and go on.
    ui::MessageBox::SetHookForTest([](const QString& text, const QString&, unsigned) {
        std::fprintf(stderr, "window_memory_bench: box \"%s\"\n", qPrintable(text));
        return ui::IDOK;
    });
    ui::DeviceWindow device;
    device.show();
    QApplication::processEvents();
    if (mode == QLatin1String("update"))
        return Update(session, device, autoDownload);
    return Open(session, device, args[2], args.size() == 4 ? args[3].toInt() : 11);
}
