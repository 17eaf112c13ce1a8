// SPDX-License-Identifier: MIT
// One update run: brings a list of channels up to date, one after another,
// on a worker thread. The update screen and `podcasts-cli update` present it;
// both hand the run's messages back to Route on their own thread.
#pragma once

#include "net/HttpTransfer.h"
#include "platform/Messages.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <vector>

class QThread;
struct Channel;

class UpdateRun {
public:
    static constexpr int kProgressRange = 100;
    static constexpr int kFeedTimeoutMs = 60000;

    UpdateRun();
    /// Stops a running worker and waits for it.
    ~UpdateRun();
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    /// The caller's channels, borrowed until the run has ended.
    void SetChannels(const std::vector<Channel*>* channels) { m_channels = channels; }
    /// Set when every channel is updated; it only changes the closing text.
    void SetAllChannels(bool all) { m_allChannels = all; }
    /// Gets the run's messages and the transfer's progress messages.
    void SetOwnerWindow(platform::WindowHandle window);

    /// The address whose reachability shows that the network works (a
    /// setting; it is only asked for, never fetched).
    static QString ProbeUrl();
    /// Asks the connection manager for the probe address; sets the status
    /// text and the disconnected flag. The screen closes when this fails.
    bool ProbeNetwork();
    /// Starts the worker unless one exists and runs; false when it cannot.
    bool StartWorker();
    /// Cancel: ends the run after the channel being fetched, which fails.
    void Stop();

    /// What a routed message means for the screen or command that presents
    /// the run.
    enum class Routed {
        NotOurs, ///< not one of the run's messages
        Nothing, ///< a network loss while no transfer runs: nothing to stop
        Progress, ///< the status text or the bar's position changed
        Block, ///< a block of the current feed arrived and the bar moved
        Stopping, ///< the network went away: the channel being fetched fails
        Finished, ///< the worker has ended; ClosingText() is ready, and
                  ///< IsDisconnected() says whether the loss is to be told
    };
    /// The one way into the run for its messages, on the presenter's thread:
    /// WM_DOWNLOAD_FEED_STATUS, WM_UPDATE_PROGRESS, WM_UPDATE_RUN_FINISHED
    /// and WM_NETWORK_LOST.
    Routed Route(std::uint32_t message);
    /// Waits for the worker's end; true when it has ended or never started.
    bool Wait(int timeoutMs = -1);

    QString StatusText() const;
    int Position() const;
    QString ClosingText() const;
    int Total() const { return m_total; }
    int Updated() const { return m_updated; }
    int Failed() const { return m_failed; }
    bool IsDisconnected() const { return m_disconnected; }
    bool IsStopRequested() const { return m_stopRequested; }
    bool IsFinished() const { return m_finished; }

private:
    /// The network went away: like Stop while a transfer runs, else nothing.
    /// True when the run was stopped.
    bool OnNetworkLost();
    /// One block of the current feed arrived: the bar moves through the
    /// channel's slice.
    void OnTransferProgress();
    /// The bar goes to its end and the closing text is chosen.
    void OnFinished();
    void RunWorker();
    bool UpdateChannel(Channel* channel);
    void SetStatus(const QString& text);
    void SetPosition(int position);
    void Notify();

    const std::vector<Channel*>* m_channels = nullptr;
    bool m_allChannels = false;
    platform::WindowHandle m_owner = 0;

    std::atomic<int> m_total {0};
    std::atomic<int> m_updated {0};
    std::atomic<int> m_failed {0};
    std::atomic<bool> m_running {true};
    std::atomic<bool> m_stopRequested {false};
    std::atomic<bool> m_disconnected {false};
    std::atomic<bool> m_finished {false};
    std::atomic<float> m_progressStep {0.0f};

    HttpTransfer m_transfer;
    QThread* m_worker = nullptr;
    // Serialises a stop or a network loss with the abort of the transfer,
    // and the worker's start and reset of that transfer.
    QMutex m_abortMutex;

    mutable QMutex m_textMutex;
    QString m_status;
    int m_position = 0;
    QString m_closing;
};
