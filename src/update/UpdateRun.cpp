// SPDX-License-Identifier: MIT
#include "update/UpdateRun.h"

#include "feeds/FeedParser.h"
#include "net/CConnectionManager.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "subscriptions/Channel.h"
#include "subscriptions/ChannelFileName.h"
#include "util/FileUtil.h"
#include "util/TextUtil.h"

#include <QThread>

using platform::FileSystem;
using platform::Strings;

namespace {

const QString kNetworkKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Network");
const QString kProbeValue = QStringLiteral("ProbeUrl");
const QString kDefaultProbe = QStringLiteral("http://www.wikipedia.org/");

} // namespace

UpdateRun::UpdateRun() = default;

UpdateRun::~UpdateRun()
{
    if (m_worker) {
        Stop();
        m_worker->wait();
        delete m_worker;
    }
    m_transfer.Reset();
}

void UpdateRun::SetOwnerWindow(platform::WindowHandle window)
{
    m_owner = window;
    m_transfer.SetOwnerWindow(window);
    m_transfer.SetPacedProgress(true);
}

QString UpdateRun::ProbeUrl()
{
    const auto url
        = platform::Registry::Instance().GetString(platform::Hive::CurrentUser, kNetworkKey, kProbeValue);
    return url && !url->isEmpty() ? *url : kDefaultProbe;
}

bool UpdateRun::ProbeNetwork()
{
    SetStatus(Strings::Get(21067)); // "Connecting..."
    if (CConnectionManager::Instance().Connect(ProbeUrl())) {
        m_disconnected = false;
        SetStatus(Strings::Get(21068));
        return true;
    }
    m_disconnected = true;
    SetStatus(Strings::Get(21069));
    return false;
}

bool UpdateRun::StartWorker()
{
    if (m_worker && m_running)
        return true;
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
    m_finished = false;
    m_worker = QThread::create([this] { RunWorker(); });
    if (!m_worker)
        return false;
    m_worker->start();
    return true;
}

bool UpdateRun::Wait(int timeoutMs)
{
    if (!m_worker)
        return true;
    return timeoutMs < 0 ? m_worker->wait() : m_worker->wait(QDeadlineTimer(timeoutMs));
}

void UpdateRun::RunWorker()
{
    QThread::msleep(500);
    if (m_channels) {
        m_updated = 0;
        m_total = int(m_channels->size());
        SetPosition(0);
        m_progressStep = m_total > 0 ? float(kProgressRange) / float(m_total) : 0.0f;
        m_failed = 0;
        for (Channel* channel : *m_channels) {
            if (!m_running)
                break;
            UpdateChannel(channel);
            QThread::yieldCurrentThread();
        }
    }
    platform::Messages::Post(m_owner, platform::WM_UPDATE_RUN_FINISHED);
}

bool UpdateRun::UpdateChannel(Channel* channel)
{
    if (!m_running || m_stopRequested || !channel || !channel->entry)
        return false;

    const QString url = channel->entry->xmlUrl;
    const QString temp = TempFeedCachePath();
    bool started = false;
    CConnectionManager& connections = CConnectionManager::Instance();
    if (connections.Connect(url)) {
        m_disconnected = false;
        m_transfer.SetConnection(connections.GetConnection());
        CreateFolderPath(CSettings::GetXmlPath());
        SetStatus(FormatText(Strings::Get(21070),
            {QString::number(m_updated + m_failed + 1), QString::number(m_total), channel->entry->title}));
        if (!m_disconnected && !m_stopRequested)
            SetPosition(int(float(m_updated + m_failed) * m_progressStep.load()));
        QMutexLocker lock(&m_abortMutex);
        // A stop that came in between must not be lost to a fresh start.
        if (m_running)
            started = m_transfer.Start(url, temp, kFeedTimeoutMs);
    } else {
        m_disconnected = true;
    }
    if (started)
        m_transfer.Wait();

    std::unique_ptr<Feed> feed;
    if (started && m_transfer.Succeeded())
        feed = ParseFeedFile(temp);
    {
        QMutexLocker lock(&m_abortMutex);
        m_transfer.Reset();
    }

    if (!feed) {
        ++m_failed;
        FileSystem::DeleteFile(temp);
        return false;
    }
    // The new document replaces the cached one in a single rename, so the
    // channel never is without a cached file. When the rename fails the disk
    // still holds the old feed: the channel keeps it and counts as failed.
    if (!FileSystem::ReplaceFile(temp, CSettings::GetFeedCachePath(channel->fileName))) {
        FileSystem::DeleteFile(temp); // the next channel must not find it
        ++m_failed;
        return false;
    }
    channel->AdoptFeed(std::move(feed), Channel::InvalidMarker::Remove);
    ++m_updated;
    return true;
}

void UpdateRun::Stop()
{
    if (m_stopRequested)
        return;
    QMutexLocker lock(&m_abortMutex);
    m_running = false;
    m_stopRequested = true;
    m_transfer.Abort();
}

UpdateRun::Routed UpdateRun::Route(std::uint32_t message)
{
    switch (message) {
    case platform::WM_DOWNLOAD_FEED_STATUS:
        OnTransferProgress();
        return Routed::Block;
    case platform::WM_UPDATE_PROGRESS:
        return Routed::Progress;
    case platform::WM_UPDATE_RUN_FINISHED:
        // Posted as the worker's last act: once it has ended, its counters
        // and flags are final.
        Wait();
        OnFinished();
        return Routed::Finished;
    case platform::WM_NETWORK_LOST:
        return OnNetworkLost() ? Routed::Stopping : Routed::Nothing;
    default:
        return Routed::NotOurs;
    }
}

bool UpdateRun::OnNetworkLost()
{
    QMutexLocker lock(&m_abortMutex);
    if (m_disconnected || !m_transfer.IsRunning())
        return false;
    m_disconnected = true;
    m_running = false;
    m_transfer.Abort();
    return true;
}

void UpdateRun::OnTransferProgress()
{
    m_transfer.AcknowledgeProgress();
    QMutexLocker lock(&m_textMutex);
    const int limit = int(float(m_updated + m_failed + 1) * m_progressStep.load());
    if (m_position < limit)
        m_position += 1;
    else
        m_position = limit;
}

void UpdateRun::OnFinished()
{
    SetPosition(kProgressRange);
    // Each later rule overrides the earlier ones.
    int id = m_updated != m_total ? 21072 : 21071;
    if (m_allChannels)
        id = 21071;
    if (m_stopRequested)
        id = 21072;
    if (m_disconnected)
        id = 21071;
    {
        QMutexLocker lock(&m_textMutex);
        m_closing = FormatText(Strings::Get(id), {QString::number(m_updated), QString::number(m_total)});
        m_status = m_closing;
    }
    m_finished = true;
}

void UpdateRun::SetStatus(const QString& text)
{
    {
        QMutexLocker lock(&m_textMutex);
        m_status = text;
    }
    Notify();
}

void UpdateRun::SetPosition(int position)
{
    {
        QMutexLocker lock(&m_textMutex);
        m_position = position;
    }
    Notify();
}

void UpdateRun::Notify()
{
    if (m_owner)
        platform::Messages::Post(m_owner, platform::WM_UPDATE_PROGRESS);
}

QString UpdateRun::StatusText() const
{
    QMutexLocker lock(&m_textMutex);
    return m_status;
}

int UpdateRun::Position() const
{
    QMutexLocker lock(&m_textMutex);
    return m_position;
}

QString UpdateRun::ClosingText() const
{
    QMutexLocker lock(&m_textMutex);
    return m_closing;
}
