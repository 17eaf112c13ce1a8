// SPDX-License-Identifier: MIT
// Times the merged online search against four loopback directories, each of
// which answers after a delay (300 ms unless given), on a fresh temporary
// device. Prints each run's time beside the delay and the sum of the four.
//
//   online_search_bench [DELAY_MS [RUNS]]
#include "net/CConnectionManager.h"
#include "platform/Device.h"
#include "platform/Registry.h"
#include "session/Session.h"
#include "settings/CSettings.h"
#include "subscribe/OnlineSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <thread>

// Runs an HTTP server on a thread of its own, points the session's four directory settings at it,
// and then times complete searches one after another. The server must be accepting requests and
// the registry values must be set before the first search starts. At the end the server is stopped
// before its thread is joined, also when a search did not start.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int delayMs = args.size() > 1 ? args[1].toInt() : 300;
    const int runs = args.size() > 2 ? args[2].toInt() : 5;

    // Makes one handler per directory. The handler copies the delay and the two pointers, which
    // stay valid because they point to string literals.
    const auto answer = [delayMs](const char* body, const char* type) {
        return [=](const httplib::Request&, httplib::Response& r) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            r.set_content(body, type);
        };
    };
    httplib::Server server;
    // With eight workers the four answers can sleep at the same time. A single worker would
    // stretch four 300 ms answers to 1200 ms even if the requests arrived together. The server
    // owns the pool returned here.
    server.new_task_queue = [] { return new httplib::ThreadPool(8); };
    server.Get("/itunes",
        answer(R"({"results":[{"collectionName":"A","feedUrl":"http://127.0.0.1/a"}]})", "application/json"));
    server.Get("/gpodder", answer(R"([{"title":"B","url":"http://127.0.0.1/b"}])", "application/json"));
    server.Get(
        "/fyyd", answer(R"({"data":[{"title":"C","xmlURL":"http://127.0.0.1/c"}]})", "application/json"));
    server.Get("/podcastsearchservice/v1b/searchapi.php",
        answer("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>r</title><item><title>D</title>"
               "<link>http://127.0.0.1/d</link></item></channel></rss>",
            "text/xml"));
    // The system picks a free port, known here before the thread starts, so the addresses below
    // can be built from it.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    QTemporaryDir root;
    Session session;
    session.Open(root.path());
    session.Settings().Load();
    session.Subscriptions().LoadTree(QString());
    session.Connections().OnReachabilityChanged(Reachability::Online);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const QString key = QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings");
    auto& registry = session.Registry();
    registry.SetString(platform::Hive::CurrentUser, key, SearchDirectory::kDirectoriesValue,
        QStringLiteral("rss,itunes,gpodder,fyyd"));
    registry.SetString(platform::Hive::CurrentUser, key, SearchDirectory::kItunesUrlValue, base + "/itunes");
    registry.SetString(
        platform::Hive::CurrentUser, key, SearchDirectory::kGpodderUrlValue, base + "/gpodder");
    registry.SetString(platform::Hive::CurrentUser, key, SearchDirectory::kFyydUrlValue, base + "/fyyd");
    // This value is a host and port without scheme or path, unlike the three full addresses above.
    registry.SetString(platform::Hive::CurrentUser, key, SearchDirectory::kRssHostValue,
        QStringLiteral("127.0.0.1:%1").arg(port));

    int status = 0;
    for (int run = 1; run <= runs; ++run) {
        // Each run gets its own search object, so the candidates counted below come from that run
        // alone.
        OnlineSearch search(session.Channels(), session.Settings(), session.Connections());
        QElapsedTimer clock;
        clock.start();
        if (search.StartSearch(QStringLiteral("bench")) != OnlineSearch::Begin::Started) {
            std::fprintf(stderr, "online_search_bench: the search did not start\n");
            status = 1;
            // Leaves the loop instead of returning, because destroying a thread that was not
            // joined would terminate the program.
            break;
        }
        search.WaitAndSettle();
        const qint64 ms = clock.elapsed();
        // With 300 ms per answer the sum is 1200 ms: a time near 300 means the directories were
        // asked side by side, one near 1200 that they were asked in turn.
        std::printf("run %d: %lld ms for %zu candidates from 4 directories (each answer %d ms, sum %d ms)\n",
            run, static_cast<long long>(ms), search.Candidates().size(), delayMs, 4 * delayMs);
    }
    // Stopping makes the listening call return; without it the join would wait forever.
    server.stop();
    serving.join();
    session.Settings().Save();
    return status;
}
