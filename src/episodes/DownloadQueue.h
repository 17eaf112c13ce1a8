// SPDX-License-Identifier: MIT
// The episodes waiting to be downloaded, and those that run, stopped or
// failed: stored on the device so that they survive the program, and run a
// few at a time, one per host. The Downloads screen and podcasts-cli both
// drive it; automatic downloads of new episodes add to it through Enqueue.
#pragma once

#include "episodes/EpisodeDownload.h"
#include "feeds/Feed.h"
#include "util/JobListener.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CConnectionManager;
class CSettings;

class DownloadQueue final : private JobListener<EpisodeDownload> {
public:
    enum class State { Queued, Running, Stopped, Failed, Done };

    struct Entry {
        int id = 0;
        QString channel; ///< the channel's file name: the folder it goes to
        FeedItem item;
        State state = State::Queued;
        QString cause; ///< why it failed, or the last status of a stopped one
        std::int64_t received = 0;
        std::int64_t length = 0;
    };

    DownloadQueue(CSettings& settings, CConnectionManager& connections);
    /// Stops what runs (its partial stays, to resume) and stores the queue.
    ~DownloadQueue() override;
    DownloadQueue(const DownloadQueue&) = delete;
    DownloadQueue& operator=(const DownloadQueue&) = delete;

    /// The stored queue, replacing what this object holds; what ran when the
    /// program ended is queued again, to resume. Starts nothing.
    void Load();
    /// Starts what may start: queued entries in order, one per host, up to
    /// the ParallelDownloads setting in all.
    void Pump();

    /// Adds the channel's episode at the end and starts what may start.
    /// The entry's id; 0 for an episode without media, or one that is
    /// queued, running or stopped already.
    int Enqueue(const QString& channelFileName, const FeedItem& episode);
    /// A running entry stops (its partial stays); a queued one waits as stopped.
    void Stop(int id);
    /// A stopped or failed entry is queued again (it resumes where it stopped).
    void Resume(int id);
    /// Takes the entry off the list; a running one is stopped first, and
    /// what it kept is thrown away.
    void Remove(int id);
    /// Every running entry stops and is queued again for the next start.
    /// Waits until their partials and records are written.
    void StopAllForExit();

    const std::vector<Entry>& Entries() const { return m_entries; }
    const Entry* Find(int id) const;
    bool IsRunning() const { return !m_running.empty(); }
    /// The download of a running entry; null otherwise.
    const EpisodeDownload* DownloadOf(int id) const;

    /// Told after every change (states, progress), on the owner's thread.
    void SetChangedCallback(std::function<void()> changed) { m_changed = std::move(changed); }
    /// For tests: the waits between tries of each download.
    void SetRetryDelays(std::vector<int> delaysMs) { m_retryDelays = std::move(delaysMs); }

    /// The device path of the stored queue.
    QString StorePath() const;

private:
    struct Run {
        int id = 0;
        QString host;
        std::unique_ptr<EpisodeDownload> download;
    };

    void OnJobProgress(EpisodeDownload& download, const JobProgress& progress) override;
    void OnJobFinished(EpisodeDownload& download) override;
    Entry* FindEntry(int id);
    Run* RunOf(int id);
    bool Start(Entry& entry);
    void Save() const;
    void Changed();
    static QString HostOf(const FeedItem& item);

    CSettings& m_settings;
    CConnectionManager& m_connections;
    std::vector<Entry> m_entries;
    std::vector<Run> m_running;
    // Ended downloads go after their report returns.
    std::vector<std::unique_ptr<EpisodeDownload>> m_ended;
    std::function<void()> m_changed;
    std::vector<int> m_retryDelays = EpisodeDownload::DefaultRetryDelays();
    int m_nextId = 1;
    bool m_exiting = false;
    QObject m_context;
};
