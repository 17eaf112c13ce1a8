// SPDX-License-Identifier: MIT
// Times opening the episode list (offscreen) on a channel of ITEMS episodes
// with states: a third played, a third seen, the rest new. The first opening
// reads the cached feed and makes the new episodes seen; the others find
// the feed in memory, as the window does. The first opening reads the
// feed's parsed cache, as after an update or an earlier opening; with
// "xml" the parsed cache is removed first, so it parses the XML (and keeps
// the cache), as the very first opening of a feed nothing parsed before.
//   episode_list_bench [ITEMS [RUNS [xml]]]
// Prints one line: rows, the first opening and the median of the others.
#include "episodes/EpisodeStateStore.h"
#include "feeds/Feed.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "screens/episodes/CEpisodeListDlg.h"
#include "screens/frame/ProgramScreens.h"
#include "screens/shared/ChannelSelection.h"
#include "session/Session.h"
#include "settings/CSettings.h"
#include "subscriptions/ParsedFeedCache.h"
#include "subscriptions/SubscriptionStore.h"
#include "ui/DeviceWindow.h"
#include "ui/ListViewControl.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int items = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    const bool fromXml = argc > 3 && std::strcmp(argv[3], "xml") == 0;
    QTemporaryDir root;
    Session session;
    if (!root.isValid() || !session.Open(root.path()) || !session.Settings().Load()
        || !session.Subscriptions().LoadTree(QString()))
        return 1;

    auto entry = std::make_unique<ChannelEntry>();
    entry->title = entry->text = QStringLiteral("Show");
    entry->xmlUrl = QStringLiteral("http://127.0.0.1/show.xml");
    entry->kind = EntryKindChannel;
    std::unique_ptr<Channel> record = Channel::ForNewEntry(std::move(entry), session.Settings().GetXmlPath());
    QByteArray rss
        = "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel>"
          "<title>Show</title>";
    for (int i = 0; i < items; ++i) {
        rss += QStringLiteral(
            "<item><title>Episode %1</title><guid>ep-%1</guid>"
            "<pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate><itunes:duration>42:10</itunes:duration>"
            "<enclosure url=\"http://127.0.0.1/ep%1.mp3\" type=\"audio/mpeg\" length=\"1000\"/></item>")
                   .arg(i)
                   .toUtf8();
    }
    rss += "</channel></rss>";
    platform::FileSystem::CreateFolder(session.Settings().GetXmlPath());
    if (!platform::FileSystem::WriteAtomically(record->CachePath(), rss))
        return 1;
    Channel* channel = session.Subscriptions().AddChannel(record);
    if (!channel || !SubscriptionStore::LoadFeed(channel))
        return 1;
    const QString key = EpisodeStateStore::ChannelKey(*channel);
    Feed played;
    Feed seen;
    for (int i = 0; i < items; ++i) {
        if (i % 3 == 2)
            continue;
        Feed& into = i % 3 == 0 ? played : seen;
        into.items.push_back(std::make_unique<FeedItem>());
        into.items.back()->guid = channel->feed->items[size_t(i)]->guid;
    }
    // Seen first: MarkSeen forgets what is not in the feed it is given.
    if (!session.EpisodeStates().MarkSeen(key, seen, {})
        || !session.EpisodeStates().MarkAllPlayed(key, played))
        return 1;
    channel->feed.reset(); // the first opening reads it, as after a start
    if (fromXml)
        ParsedFeedCache::Remove(channel->CachePath());

    ChannelSelection current(session.Subscriptions());
    current.Set(channel);
    ProgramScreens screens(session);
    ui::DeviceWindow device;
    device.show();
    std::vector<double> times;
    int rows = 0;
    for (int i = 0; i <= runs; ++i) {
        CEpisodeListDlg screen(session, current, screens);
        auto start = std::chrono::steady_clock::now();
        ui::ScreenFrame::SetStartHookForTest([&](ui::ScreenFrame& s) {
            if (&s != &screen)
                return;
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            rows = screen.List()->RowCount();
            s.EndScreen(1);
        });
        screen.Run(&device);
        ui::ScreenFrame::SetStartHookForTest(nullptr);
    }
    if (rows != items)
        return 1;
    const double first = times.front();
    std::vector<double> again(times.begin() + 1, times.end());
    std::sort(again.begin(), again.end());
    std::printf("rows %d %s first_open %.4f open_median %.4f open_max %.4f\n", rows,
        fromXml ? "from_xml" : "from_parsed_cache", first, again[again.size() / 2], again.back());
    return 0;
}
