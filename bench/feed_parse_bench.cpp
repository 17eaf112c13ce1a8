// SPDX-License-Identifier: MIT
// Times ParseFeedFile alone on one file: no JSON, no output of the feed.
//   feed_parse_bench [--tree-only] FILE [REPEATS]
// Prints a summary with the best and median times, the throughput and the
// process's peak resident memory. --tree-only times the libxml2 document
// alone (read with the parser's options, then freed), the floor for the
// readers.
#include "feeds/FeedParser.h"
#include "feeds/XmlNode.h"

#include <libxml/parser.h>

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/resource.h>

int main(int argc, char** argv)
{
    bool treeOnly = false;
    if (argc > 1 && std::strcmp(argv[1], "--tree-only") == 0) {
        treeOnly = true;
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: feed_parse_bench [--tree-only] FILE [REPEATS]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const double megabytes = double(QFileInfo(path).size()) / 1e6;

    std::vector<double> seconds;
    size_t items = 0;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (treeOnly) {
            XmlDocument doc = ReadXmlDocument(path, XML_PARSE_COMPACT);
            items = doc ? 1 : 0;
        } else {
            std::unique_ptr<Feed> feed = ParseFeedHostFile(path);
            // Freeing the feed is part of the work a caller pays for.
            items = feed ? feed->items.size() : 0;
        }
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!items) {
            std::fprintf(stderr, "feed_parse_bench: %s is not a usable feed\n", argv[1]);
            return 1;
        }
    }
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s: file %.2f MB, %zu items, %d runs: best %.4f s, median %.4f s, %.1f MB/s, peak %.1f MB\n",
        treeOnly ? "tree only" : "ParseFeedFile", megabytes, items, repeats, sorted.front(), median,
        megabytes / median, double(usage.ru_maxrss) / 1024.0);
    return 0;
}
