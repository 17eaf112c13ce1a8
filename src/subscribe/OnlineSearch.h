// SPDX-License-Identifier: MIT
// The online search: the keywords sent to every enabled directory at once,
// the answers merged into one candidate list, and the add of a candidate as
// a new channel with its cached feed. The search screen and
// `podcasts-cli search` present it.
#pragma once

#include "net/HttpTransfer.h"
#include "settings/WaitCursor.h"
#include "subscribe/SearchDirectory.h"
#include "util/JobListener.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Registry;
}
class CConnectionManager;
class CSettings;
class ChannelIndex;
struct Channel;
struct ChannelEntry;

/// One row of the results.
struct SearchCandidate {
    enum Picture : int { New = 0, Star = 1, Failed = 4 };
    std::unique_ptr<ChannelEntry> entry;
    SearchDirectory::Id directory = SearchDirectory::Itunes;
    int picture = New;
};

class OnlineSearch final : private JobListener<HttpTransfer> {
public:
    static constexpr int kTimeoutMs = 60000;
    static constexpr int kMaxKeywords = 20;
    /// A directory answer larger than this fails that directory's part of
    /// the search: the answer is read into memory whole.
    static constexpr std::int64_t kAnswerSizeCap = 5000000;

    /// Marks and refuses what these channels already have.
    OnlineSearch(const ChannelIndex& channels, CSettings& settings, CConnectionManager& connections);
    /// Channels not taken by the caller are freed with their cached feed files.
    ~OnlineSearch() override;
    OnlineSearch(const OnlineSearch&) = delete;
    OnlineSearch& operator=(const OnlineSearch&) = delete;

    /// Hears the end of each request, settled (LastReport), on the thread
    /// that made the search; none for a caller that waits (WaitAndSettle).
    void SetListener(JobListener<OnlineSearch>* listener) { m_listener = listener; }
    /// The time-out of each wait of a request (a directory that stalls ends
    /// its part of the search after it).
    void SetTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }
    /// The size cap of each directory answer; kAnswerSizeCap unless set.
    void SetAnswerSizeCap(std::int64_t bytes) { m_answerSizeCap = bytes; }
    /// The directories to ask instead of the enabled ones (empty: those).
    void SetDirectories(const std::vector<SearchDirectory::Id>& directories) { m_directories = directories; }

    /// Search is offered for 2 or more characters once trimmed.
    static bool CanSearch(const QString& text);
    /// What is sent: trimmed, then at most kMaxKeywords characters.
    static QString Keywords(const QString& typed);

    enum class Begin {
        Ignored, ///< a request is under way already
        Started, ///< its end will be told, once every directory has answered
        Refused, ///< Report() says why; nothing runs
    };
    /// Sends the keywords to every enabled directory, each on a transfer of its own.
    Begin StartSearch(const QString& typed);
    /// Fetches the feed of the candidate of the row.
    Begin StartAdd(int row);

    /// What the end of a request has to tell, in the order it is shown.
    struct Report {
        QString notice; ///< information: "... added.", "No matches found."
        QString error; ///< error icon; empty after a stop
        bool disconnected = false; ///< then "The device is disconnected from the network."
        bool filled = false; ///< a search replaced the candidates (maybe by none)
    };
    /// For a caller without a listener: waits for every transfer of the
    /// request and settles it.
    void WaitAndSettle();

    /// The user stops the request; its end is told without an error. False
    /// when nothing runs or a stop is under way.
    bool Stop();
    /// The network went away: the request ends and reports the loss.
    bool NetworkLost();

    bool IsBusy() const { return m_busy; }
    bool IsAdding() const { return m_adding; }
    const Report& LastReport() const { return m_report; }

    const std::vector<SearchCandidate>& Candidates() const { return m_candidates; }
    /// The directories that failed in the last search (no answer, or not one
    /// the directory sends).
    const std::vector<SearchDirectory::Id>& FailedDirectories() const { return m_failed; }
    /// Why each of FailedDirectories failed, in the same order.
    const std::vector<QString>& FailureReasons() const { return m_failureReasons; }
    /// Created by Add and not yet handed over; the caller moves them out.
    std::vector<std::unique_ptr<Channel>>& NewChannels() { return m_newChannels; }
    /// Frees every new channel and deletes its cached feed file.
    void DiscardNewChannels();

private:
    const ChannelIndex& m_channels;
    CSettings& m_settings;
    const platform::Registry& m_registry;
    CConnectionManager& m_connections;

    struct Slot {
        SearchDirectory::Id directory = SearchDirectory::Itunes;
        QString url;
        std::unique_ptr<HttpTransfer> transfer;
        bool started = false;
        bool ended = false;
    };

    /// One directory answered, or the candidate's feed arrived: the last
    /// transfer of the request settles it and the listener hears the end.
    void OnJobFinished(HttpTransfer& transfer) override;
    void OnJobProgress(HttpTransfer&, const JobProgress&) override { }
    Begin Refuse(const QString& error);
    bool AllEnded() const;
    void Settle();
    void SettleSearch();
    void SettleAdd();
    void FinishRequest();
    bool IsAddedOrSubscribed(const ChannelEntry& entry) const;
    void AbortAll();

    JobListener<OnlineSearch>* m_listener = nullptr;
    int m_timeoutMs = kTimeoutMs;
    std::int64_t m_answerSizeCap = kAnswerSizeCap;
    std::vector<SearchDirectory::Id> m_directories;
    bool m_busy = false;
    bool m_adding = false;
    bool m_cancelled = false;
    bool m_disconnected = false;
    int m_row = -1;
    QString m_keywords;
    Report m_report;
    std::optional<WaitCursor> m_waitCursor;
    std::vector<Slot> m_slots;
    std::vector<SearchCandidate> m_candidates;
    std::vector<SearchDirectory::Id> m_failed;
    std::vector<QString> m_failureReasons;
    std::vector<std::unique_ptr<Channel>> m_newChannels;
};
