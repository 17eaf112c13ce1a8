// SPDX-License-Identifier: MIT
#include "net/SystemEventMonitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QNetworkInformation>

#include <time.h>

namespace {

// Turns the system's network and sleep state into two callbacks. Nothing is reported until Start
// has run: it hooks Qt's reachability signal, then settles on one source of wake-ups, either the
// login manager's D-Bus signal or a timer that compares two clocks. Both wake-up paths end in
// ReportWakeup. m_loginManager remembers which source was chosen, so the destructor undoes a
// subscription only if one was made.
const QString kLoginService = QStringLiteral("org.freedesktop.login1");

std::int64_t ClockMs(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    // Seconds are widened before the multiplication, and the part below a millisecond is cut off:
    // 5 s and 1999999 ns give 5001.
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

Reachability FromQt(QNetworkInformation::Reachability r)
{
    switch (r) {
    case QNetworkInformation::Reachability::Disconnected:
        return Reachability::Disconnected;
    case QNetworkInformation::Reachability::Local:
        return Reachability::Local;
    case QNetworkInformation::Reachability::Site:
        return Reachability::Site;
    case QNetworkInformation::Reachability::Online:
        return Reachability::Online;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return Reachability::Unknown;
}

} // namespace

bool ClockJumpDetector::Sample(std::int64_t monotonicMs, std::int64_t boottimeMs)
{
    const std::int64_t gap = boottimeMs - monotonicMs;
    // Only growth of the gap counts, not its size, which includes all sleep since boot. From 100
    // to 5100 is a sleep; from 100 to 2100 is not. The initial -1 makes the first sample a mere
    // baseline.
    const bool slept = lastGapMs >= 0 && gap - lastGapMs >= kMinSleepMs;
    // Stored on every call, so that one sleep is reported by one sample only.
    lastGapMs = gap;
    return slept;
}

SystemEventMonitor::SystemEventMonitor(Callbacks callbacks, QObject* parent)
    : QObject(parent)
    , m_callbacks(std::move(callbacks))
{
    m_clockTimer.setInterval(kClockSampleMs);
    connect(&m_clockTimer, &QTimer::timeout, this, &SystemEventMonitor::SampleClocks);
}

SystemEventMonitor::~SystemEventMonitor()
{
    if (m_loginManager)
        QDBusConnection::systemBus().disconnect(kLoginService, QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
            SLOT(OnPrepareForSleep(bool)));
}

void SystemEventMonitor::Start()
{
    // The platform's default backend needs a running network manager; any
    // backend that can tell reachability will do.
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    if (!QNetworkInformation::instance()
        || !QNetworkInformation::instance()->supports(QNetworkInformation::Feature::Reachability))
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (QNetworkInformation* info = QNetworkInformation::instance()) {
        connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability r) {
                // Calling an empty std::function throws, so a callback left unset is skipped.
                if (m_callbacks.reachabilityChanged)
                    m_callbacks.reachabilityChanged(FromQt(r));
            });
    }

    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kLoginService).value()) {
        m_loginManager = bus.connect(kLoginService, QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
            SLOT(OnPrepareForSleep(bool)));
    }
    // Both sources at once would report each wake-up twice.
    if (!m_loginManager) {
        // Sets the baseline now; otherwise the first timer tick would do so, and a sleep before it
        // would go unnoticed.
        m_detector.Sample(ClockMs(CLOCK_MONOTONIC), ClockMs(CLOCK_BOOTTIME));
        m_clockTimer.start();
    }
}

Reachability SystemEventMonitor::CurrentReachability() const
{
    const QNetworkInformation* info = QNetworkInformation::instance();
    return info ? FromQt(info->reachability()) : Reachability::Unknown;
}

void SystemEventMonitor::OnPrepareForSleep(bool sleeping)
{
    // The signal comes twice per sleep: with true before it and with false after waking.
    if (!sleeping)
        ReportWakeup();
}

void SystemEventMonitor::SampleClocks()
{
    if (m_detector.Sample(ClockMs(CLOCK_MONOTONIC), ClockMs(CLOCK_BOOTTIME)))
        ReportWakeup();
}

void SystemEventMonitor::ReportWakeup()
{
    if (m_callbacks.wakeup)
        m_callbacks.wakeup();
}
