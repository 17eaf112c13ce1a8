// SPDX-License-Identifier: MIT
// Times the library scan on the device of PODCASTS_DEVICE_ROOT: the first
// scan (every file new), then rescans with nothing changed.
//   library_scan_bench [RESCANS]
// Prints one line: files and folders found, the first scan's time, the
// median rescan time, and the peak resident memory after the first scan and
// at the end. Fails when the device lists no file.
#include "library/MediaLibrary.h"
#include "session/Session.h"
#include "settings/CSettings.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

namespace {

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long PeakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rescans = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    Session session;
    // Without the device open no storage path maps to a host folder, and
    // the scan would time an empty walk.
    if (!session.Open()) {
        std::fprintf(stderr, "library_scan_bench: cannot open the device (PODCASTS_DEVICE_ROOT)\n");
        return 1;
    }
    if (!session.Settings().Load())
        return 1;
    MediaLibrary& library = session.Library();
    library.AddFixedLibraryFolders();

    auto start = std::chrono::steady_clock::now();
    library.RefreshLibrary();
    const double first = Seconds(start);
    const long firstPeak = PeakKilobytes();
    const size_t files = library.Entries().size();
    if (files == 0) {
        std::fprintf(stderr, "library_scan_bench: the library lists no file; nothing was measured\n");
        return 1;
    }

    std::vector<double> again;
    for (int i = 0; i < rescans; ++i) {
        start = std::chrono::steady_clock::now();
        library.RefreshLibrary();
        again.push_back(Seconds(start));
    }
    std::sort(again.begin(), again.end());
    if (library.Entries().size() != files) {
        std::fprintf(stderr, "library_scan_bench: a rescan found %zu files, the first %zu\n",
            library.Entries().size(), files);
        return 1;
    }
    std::printf("files %zu folders %zu first %.4f rescan %.4f peak_first_kb %ld peak_kb %ld\n", files,
        library.Folders().size() - 3, first, again[again.size() / 2], firstPeak, PeakKilobytes());
    session.Settings().Save();
    return 0;
}
