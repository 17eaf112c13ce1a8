// SPDX-License-Identifier: MIT
// Downloads one episode of a subscribed channel the way the download screen
// does: a listener hears the download's progress and end on the main
// thread. Prints how many progress reports it handled, per GiB, and the
// time taken; the peak memory is measured outside.
//
//   episode_download_bench TITLE INDEX   (on the device of PODCASTS_DEVICE_ROOT)
#include "episodes/EpisodeDownload.h"
#include "episodes/EpisodeFiles.h"
#include "feeds/Feed.h"
#include "platform/Device.h"
#include "session/Session.h"
#include "settings/CSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: episode_download_bench TITLE INDEX\n");
        return 2;
    }
    Session session;
    if (!session.Open()) {
        std::fprintf(stderr, "episode_download_bench: the device cannot be opened\n");
        return 2;
    }
    session.Settings().Load();
    SubscriptionStore& model = session.Subscriptions();
    Channel* channel = model.LoadTree() ? model.Index().FindChannelByTitle(args[1]) : nullptr;
    if (channel && !channel->feed)
        model.LoadFeed(channel);
    const int index = args[2].toInt();
    if (!channel || !channel->feed || index < 1 || index > int(channel->feed->items.size())) {
        std::fprintf(stderr, "episode_download_bench: no such channel or episode\n");
        return 2;
    }
    FeedItem& item = *channel->feed->items[size_t(index - 1)];
    ClassifyEpisode(item);

    EpisodeDownload download(session.Settings(), session.Connections());
    qint64 progressMessages = 0;
    JobCallbacks<EpisodeDownload> listener([](EpisodeDownload&) { QCoreApplication::quit(); },
        [&](EpisodeDownload&, const JobProgress&) { ++progressMessages; });
    download.SetListener(&listener);
    QElapsedTimer clock;
    clock.start();
    if (download.Start(channel->fileName, item) != EpisodeDownload::Begin::Started) {
        std::fprintf(stderr, "episode_download_bench: the download did not start\n");
        return 1;
    }
    QCoreApplication::exec();
    const double seconds = clock.elapsed() / 1000.0;
    const double received = double(download.ReceivedLength());
    const bool ok = download.GetOutcome() == EpisodeDownload::Outcome::Succeeded;
    std::printf("%lld progress messages (%.0f per GiB), %.2f s, %.1f MiB/s%s", progressMessages,
        received > 0 ? progressMessages * 1073741824.0 / received : 0.0, seconds,
        seconds > 0 ? received / 1048576.0 / seconds : 0.0, ok ? "" : ", FAILED");
    session.Settings().Save();
    return ok ? 0 : 1;
}
