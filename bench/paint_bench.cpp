// SPDX-License-Identifier: MIT
// Times drawing the device window whole at a window size, with a screen like
// the channel list during a download on it.
//   paint_bench [WIDTH HEIGHT] [FRAMES]     (default: the screen's own size, 300)
// Prints the window size, the median time of drawing the whole window (into
// a picture, as a first paint or an uncovered window does) and the peak
// resident memory. Run offscreen (QT_QPA_PLATFORM=offscreen) or on X.
#include "ui/DeviceWindow.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <typename F> double Microseconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::DeviceWindow device;
    const int frames = argc > 3 ? std::max(10, std::atoi(argv[3])) : 300;
    QWidget* area = device.ScreenArea();
    // A screen like the channel list with a download under way.
    auto* list = new QListWidget(area);
    for (int i = 0; i < 60; ++i)
        list->addItem(QStringLiteral("Channel %1 with a longer title than fits").arg(i));
    list->setGeometry(0, 0, area->width(), area->height() - 40);
    auto* label = new QLabel(QStringLiteral("Downloading..."), area);
    label->setGeometry(4, area->height() - 40, area->width() - 8, 16);
    auto* bar = new QProgressBar(area);
    bar->setGeometry(4, area->height() - 22, area->width() - 8, 18);
    bar->setRange(0, frames);
    device.show();
    if (argc > 2)
        device.resize(std::atoi(argv[1]), std::atoi(argv[2]));
    for (int i = 0; i < 200 && !(device.windowHandle() && device.windowHandle()->isExposed()); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();

    std::vector<double> whole;
    for (int i = 0; i < frames; ++i) {
        bar->setValue(i);
        whole.push_back(Microseconds([&]() { device.grab(); }));
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("window %dx%d  whole window %.0f us  peak %.1f MB\n", device.width(), device.height(),
        Median(whole), usage.ru_maxrss / 1024.0);
    return 0;
}
