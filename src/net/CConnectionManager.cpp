// SPDX-License-Identifier: MIT
#include "net/CConnectionManager.h"

#include "net/ConnectionEventWatcher.h"
#include "net/SystemEventMonitor.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/Trace.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

using platform::Hive;
using platform::Registry;
using platform::Trace;

// Decides whether the network can be used for a URL, hands out counter-based connection tokens and
// turns network and wake-up events into window messages. Connect looks for a usable connection
// first, then picks a destination and establishes a token, with the WAP destination as second
// attempt. Monitor callbacks only store the reachability and signal a watcher; the watcher's own
// thread then runs the handler that posts to the owner. Because several threads meet here, flags
// and tokens are atomic, while the destination and the watcher pointers each have a mutex.
const QUuid CConnectionManager::kInternetDestination {
    QStringLiteral("{436EF144-B4FB-4863-A041-8F905A62C572}")};
const QUuid CConnectionManager::kWorkDestination {QStringLiteral("{A1182988-0D73-439E-87AD-2A5B369F808B}")};
const QUuid CConnectionManager::kWapDestination {QStringLiteral("{7022E968-5A97-4051-BC1C-C578E2FBA5D9}")};
const QUuid CConnectionManager::kSecureWapDestination {
    QStringLiteral("{F28D1F74-72BE-4394-A4A7-4E296219390C}")};

namespace {

const QString kProfileWhere = QStringLiteral("CConnectionManager::_GetDefaultConnectionProfile");

QString DestinationText(const QUuid& destination)
{
    if (destination == CConnectionManager::kInternetDestination)
        return QStringLiteral("Going to the Internet destination");
    if (destination == CConnectionManager::kWorkDestination)
        return QStringLiteral("Going to the Work destination");
    if (destination == CConnectionManager::kWapDestination)
        return QStringLiteral("Going to the WAP destination");
    if (destination == CConnectionManager::kSecureWapDestination)
        return QStringLiteral("Going to the Secure WAP destination");
    return QStringLiteral("Going to an unknown destination:")
        + destination.toString(QUuid::WithBraces).toUpper();
}

} // namespace

// Only a reference is kept, so the registry must outlive the manager.
CConnectionManager::CConnectionManager(const platform::Registry& registry)
    : m_registry(registry)
{
}

// The watcher threads run handlers on this object, so they have to be joined before its members
// go.
CConnectionManager::~CConnectionManager() { StopWatching(); }

bool CConnectionManager::DesktopTest()
{
    // The value has its first-start default, so a missing value means no
    // cradle rather than "not yet written": no waiting for it.
    const auto count = m_registry.GetDword(
        Hive::LocalMachine, QStringLiteral("\\System\\State\\Connections\\Desktop"), QStringLiteral("Count"));
    const bool desktop = count.value_or(0) != 0;
    // Kept so that IsDesktopConnected can answer without another registry read.
    m_desktopConnected = desktop;
    return desktop;
}

bool CConnectionManager::IsConnected()
{
    // The pass-through counts even when no token is held or the network is unreachable, so a true
    // result does not imply a nonzero GetConnection.
    if (DesktopTest())
        return true;
    if (m_connection == 0)
        return false;
    // A held connection is up while the network is reachable; once it is not,
    // the connection is gone and the next Connect asks for a new one.
    if (m_reachable)
        return true;
    Release();
    return false;
}

// The exchange reads and clears in one step: of two threads releasing the same token, only one
// gets true.
bool CConnectionManager::Release() { return m_connection.exchange(0) != 0; }

bool CConnectionManager::_GetDefaultConnectionProfile(const QString& url)
{
    // Without a scheme, "example.com/feed" parses as a path, so its host is empty and the URL is
    // refused below.
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    const QString host = parsed.host();
    if (!parsed.isValid() || host.isEmpty())
        return false;
    // An unqualified name is an intranet host: the Work network reaches it.
    const QUuid destination = host.contains(QLatin1Char('.')) ? kInternetDestination : kWorkDestination;
    {
        // A QUuid is too wide to rely on an unlocked copy being whole, so reads and writes share
        // this mutex. It is let go before the trace is written.
        QMutexLocker lock(&m_destinationMutex);
        m_destination = destination;
    }
    Trace::Tob(kProfileWhere, DestinationText(destination));
    return true;
}

QUuid CConnectionManager::GetDestination() const
{
    QMutexLocker lock(&m_destinationMutex);
    return m_destination;
}

bool CConnectionManager::Establish()
{
    if (!m_reachable)
        return false;
    // Incremented before use, so the first token is 1 and never the 0 that means none. Release
    // leaves the counter alone: after token 1 is released, the next one is 2.
    m_connection = ++m_lastConnection;
    return true;
}

bool CConnectionManager::Connect(const QString& url)
{
    if (IsConnected())
        return true;
    if (!_GetDefaultConnectionProfile(url))
        return false;
    if (Establish())
        return true;
    // Establish fails only while the network is unreachable, so the second attempt succeeds only
    // if reachability has returned meanwhile. The WAP destination stays set either way.
    Release();
    {
        QMutexLocker lock(&m_destinationMutex);
        m_destination = kWapDestination;
    }
    return Establish();
}

void CConnectionManager::PostToOwner(std::uint32_t message, platform::WPARAM wParam)
{
    // Read once, so the window that is tested is also the one posted to.
    const platform::WindowHandle owner = m_ownerWindow;
    if (owner != 0 && message != 0)
        platform::Messages::Post(owner, message, wParam, 0);
}

// Runs on a watcher's thread. A loss releases the token, so a later return of the network posts
// nothing unless the pass-through is present or Connect has made a new token by then.
void CConnectionManager::HandleConnectionChange(bool connected)
{
    const bool desktop = DesktopTest();
    const bool held = m_connection != 0;
    if (!desktop && !held)
        return; // nothing was in use, so nothing changed for anybody
    if (!connected) {
        PostToOwner(m_statusMessage, platform::CONNECTION_STATUS_DISCONNECTED);
        Release();
        return;
    }
    PostToOwner(m_connectedMessage, platform::CONNECTION_STATUS_CONNECTED);
}

void CConnectionManager::HandleWakeup() { PostToOwner(platform::WM_WAKEUP, 0); }

void CConnectionManager::OnReachabilityChanged(Reachability reachability)
{
    const bool reachable = reachability != Reachability::Disconnected;
    // Stores the new state and compares it with the old in one step, so only a flip between
    // reachable and unreachable signals a watcher.
    if (m_reachable.exchange(reachable) == reachable)
        return; // Site to Online and the like change nothing for the program
    // StopWatchers takes the pointers away under this mutex, so a watcher cannot be destroyed
    // while it is being signalled.
    QMutexLocker lock(&m_watchMutex);
    ConnectionEventWatcher* watcher = reachable ? m_connectedWatcher.get() : m_disconnectedWatcher.get();
    if (watcher)
        watcher->Signal();
}

void CConnectionManager::OnWakeup()
{
    QMutexLocker lock(&m_watchMutex);
    if (m_wakeupWatcher)
        m_wakeupWatcher->Signal();
}

void CConnectionManager::StartWatching(
    platform::WindowHandle owner, std::uint32_t connectedMessage, std::uint32_t statusMessage)
{
    // Unlike StopWatching, this keeps a held token. It also ends the old handler threads before
    // the fields below change.
    StopWatchers();
    m_ownerWindow = owner;
    m_connectedMessage = connectedMessage;
    m_statusMessage = statusMessage;
    if (QCoreApplication::instance())
        m_programTitle = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().left(260);
    // Called for its effects: it refreshes the desktop flag and drops a held token if the network
    // is unreachable.
    IsConnected();

    auto monitor = std::make_unique<SystemEventMonitor>(SystemEventMonitor::Callbacks {
        [this](Reachability reachability) { OnReachabilityChanged(reachability); }, [this] { OnWakeup(); }});
    monitor->Start();
    const Reachability now = monitor->CurrentReachability();
    // Stored directly rather than through OnReachabilityChanged, so the starting state is not
    // announced as a change.
    m_reachable = now != Reachability::Disconnected;

    QMutexLocker lock(&m_watchMutex);
    m_connectedWatcher = std::make_unique<ConnectionEventWatcher>(
        QStringLiteral("Connected"), m_programTitle, [this] { HandleConnectionChange(true); });
    m_disconnectedWatcher = std::make_unique<ConnectionEventWatcher>(
        QStringLiteral("Disconnected"), m_programTitle, [this] { HandleConnectionChange(false); });
    m_wakeupWatcher = std::make_unique<ConnectionEventWatcher>(
        QStringLiteral("Wakeup"), m_programTitle, [this] { HandleWakeup(); });
    m_connectedWatcher->Start();
    m_disconnectedWatcher->Start();
    m_wakeupWatcher->Start();
    m_monitor = std::move(monitor);
}

void CConnectionManager::StopWatchers()
{
    // Locals take over ownership, so the members are already null when the lock is released and a
    // late report finds nothing to signal.
    std::unique_ptr<ConnectionEventWatcher> connected, disconnected, wakeup;
    std::unique_ptr<SystemEventMonitor> monitor;
    {
        QMutexLocker lock(&m_watchMutex);
        monitor = std::move(m_monitor);
        connected = std::move(m_connectedWatcher);
        disconnected = std::move(m_disconnectedWatcher);
        wakeup = std::move(m_wakeupWatcher);
    }
    // No new reports first, then the watchers in their order; outside the
    // lock, since a handler that is running may itself report.
    monitor.reset();
    connected.reset();
    disconnected.reset();
    wakeup.reset();
}

void CConnectionManager::StopWatching()
{
    // Released first, so a connection handler that starts during the shutdown finds no token and,
    // without the pass-through, posts nothing.
    Release();
    StopWatchers();
}

bool CConnectionManager::IsWatching() const
{
    QMutexLocker lock(&m_watchMutex);
    // One pointer stands for all three, since they are set and taken away together under the lock.
    // It tells that the watcher exists, not that its thread could be started.
    return m_wakeupWatcher != nullptr;
}

QString CConnectionManager::GetProgramTitle() const { return m_programTitle; }
