// SPDX-License-Identifier: MIT
// Times reading the episode state file: CHANNELS channels of EPISODES
// episodes each (a third played), written once into a fresh device, then
// loaded RUNS times.
//   episode_states_bench [CHANNELS [EPISODES [RUNS]]]
// Prints one line: states, file bytes, the median and the slowest load.
#include "episodes/EpisodeStateStore.h"
#include "feeds/Feed.h"
#include "platform/Device.h"
#include "session/Session.h"
#include "settings/CSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Builds the state data through the session's own store, then reads it back through a new store
// for each run, so the two share only the session's settings and the file on the temporary device.
// Marking must be complete before the timed loop starts. A failed step, or a load that leaves a
// notice, ends the program with 1 and no result line.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so the loops below run at least
    // once.
    const int channels = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int episodes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
    QTemporaryDir root;
    Session session;
    if (!root.isValid() || !session.Open(root.path()) || !session.Settings().Load())
        return 1;
    EpisodeStateStore& store = session.EpisodeStates();
    for (int c = 0; c < channels; ++c) {
        Feed feed;
        Feed played;
        for (int e = 0; e < episodes; ++e) {
            // Picks episodes 0, 3, 6 and so on: of 500, the last is 498, which makes 167. The guid
            // has to be spelled exactly as in the full feed below, or the played marks would name
            // other episodes.
            if (e % 3 == 0) {
                played.items.push_back(std::make_unique<FeedItem>());
                played.items.back()->guid
                    = QStringLiteral("https://example.org/show-%1/episodes/%2-a-title-of-some-length")
                          .arg(c)
                          .arg(e);
            }
            auto item = std::make_unique<FeedItem>();
            item->guid = QStringLiteral("https://example.org/show-%1/episodes/%2-a-title-of-some-length")
                             .arg(c)
                             .arg(e);
            item->localFileName = QStringLiteral("Episode %1 of the show, a title of some length.mp3").arg(e);
            feed.items.push_back(std::move(item));
        }
        const QString key = QStringLiteral("https://example.org/show-%1/feed.xml").arg(c);
        if (!store.MarkSeen(key, feed, {}) || !store.MarkAllPlayed(key, played))
            return 1;
    }
    std::vector<double> times;
    qsizetype states = 0;
    for (int i = 0; i < runs; ++i) {
        // A new store holds nothing from the run before, and its construction stays outside the
        // measured time.
        EpisodeStateStore fresh(session.Settings());
        const auto start = std::chrono::steady_clock::now();
        if (!fresh.Load() || !fresh.LoadNotice().isEmpty())
            return 1;
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        states = fresh.Size();
    }
    // Sorting puts the median at size / 2 (index 4 of 9 runs; the upper of the two middle values
    // for an even count) and the slowest load last.
    std::sort(times.begin(), times.end());
    const qint64 bytes = QFileInfo(platform::Device::ToHostPath(store.FilePath())).size();
    std::printf("states %lld bytes %lld load_median %.4f load_max %.4f\n", static_cast<long long>(states),
        static_cast<long long>(bytes), times[times.size() / 2], times.back());
    return 0;
}
