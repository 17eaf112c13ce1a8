// SPDX-License-Identifier: MIT
// Importing from an OPML document on the web: fetch the document, list its
// channels depth first, fetch each channel the user adds (the whole feed,
// under the feed rules, straight into its cached feed file), and subscribe
// the added channels when the visit ends. The web import screen and `podcasts-cli import URL`
// present it; both hear the end of each step on their own thread.
#pragma once

#include "net/HttpTransfer.h"
#include "subscriptions/OpmlReader.h"
#include "util/JobListener.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class Registry;
}
class CConnectionManager;
class CSettings;
class SubscriptionStore;
struct Channel;
struct ChannelEntry;

class OpmlWebImport final : private JobListener<HttpTransfer> {
public:
    static constexpr int kSearchTimeoutMs = 30000;
    static constexpr int kAddTimeoutMs = 60000;
    static constexpr int kMaxUrlLength = 256;
    /// How long the done step waits for the transfer's thread.
    static constexpr int kThreadEndWaitMs = 5000;
    static inline const QString kStartUrl = QStringLiteral("http://");

    /// The picture of a row: the status images of the channel list.
    enum RowImage : int { RowNotSubscribed = 0, RowSubscribed = 1, RowFailed = 4 };
    struct Row {
        const ChannelEntry* entry = nullptr; ///< in Document()
        int image = RowNotSubscribed;
    };
    /// One message for the user, in the order they arose.
    struct Report {
        QString text;
        bool error = false; ///< else information
    };

    enum class Begin {
        Ignored, ///< busy, or no such row
        Started, ///< a transfer runs: its end is told, settled
        Settled, ///< over at once (a file:// document, or refused): see the reports
    };
    /// Why the last Search or Add did not start a transfer.
    enum class Refusal {
        None,
        BadUrl, ///< not an address that can be fetched
        FileNotFound, ///< a file:// path that does not exist
        Offline, ///< no connection to be had
        Exists, ///< the channel is subscribed or added already
        CannotStart, ///< the transfer would not start
    };

    /// Adds the chosen channels to this store.
    OpmlWebImport(SubscriptionStore& store, CSettings& settings, CConnectionManager& connections);
    /// Ends a running transfer; channels added and not handed over are freed
    /// with their cached feed files.
    ~OpmlWebImport() override;
    OpmlWebImport(const OpmlWebImport&) = delete;
    OpmlWebImport& operator=(const OpmlWebImport&) = delete;

    /// Hears the end of each Search or Add that started a transfer, settled,
    /// on the thread that made the import; a cancel or a network loss with
    /// no transfer thread tells it at once.
    void SetListener(JobListener<OpmlWebImport>* listener);

    /// Search is offered for more than 7 characters after trimming, so that
    /// "http://" alone is not enough.
    static bool SearchEnabled(const QString& url);

    /// Fetches the OPML document at the address and lists its channels; a
    /// "file://" address names a device path, read at once without network.
    Begin Search(const QString& url);
    /// Fetches the feed of a row's channel; when it arrives whole, the
    /// channel joins the added list.
    Begin Add(int row);
    /// Settles the step once its transfer has ended, for a caller that waits
    /// on it instead of listening.
    void OnTransferDone();
    /// The user's Cancel while a transfer runs: nothing more is reported for
    /// it. False when nothing runs or a cancel is under way.
    bool CancelTransfer();
    /// The network went away while a transfer runs: it ends with "The device
    /// is disconnected from the network.". False when nothing was running.
    bool OnNetworkLost();

    bool IsBusy() const { return m_busy; }
    bool IsCancelling() const { return m_cancelled; }
    Refusal LastRefusal() const { return m_refusal; }
    /// The last Search or Add found no network, or lost it on the way.
    bool WentOffline() const { return m_wentOffline; }
    /// The channels of the document, depth first, in document order.
    const std::vector<Row>& Rows() const { return m_rows; }
    /// Add is offered only for a row that is neither subscribed nor failed.
    bool CanAdd(int row) const;
    /// The document last loaded; none before a Search or when it was not OPML.
    const ChannelTree* Document() const { return m_document.get(); }
    /// Why the last document gave no tree (the reader's words: FailureText).
    OpmlReadFailure DocumentFailure() const { return m_documentFailure; }
    /// The reports made since the last call, oldest first.
    std::vector<Report> TakeReports();

    /// Channels added during this visit, each with its copied entry, its feed
    /// and its cached feed file in place; the caller may move them out.
    std::vector<std::unique_ptr<Channel>>& Pending() { return m_pending; }
    int PendingCount() const { return int(m_pending.size()); }
    /// "\"%d\" feed(s) exist for adding.\r\nClick Yes to add channels"
    QString PendingQuestion() const;
    /// The Cancel answered other than Yes: the added channels and their
    /// cached feed files go.
    void DiscardPending();

    struct Outcome {
        int added = 0;
        bool error = false;
        /// "\"%d\" channel(s) added.", or why nothing was; empty when
        /// nothing had been added during the visit.
        QString text;
    };
    /// After the visit, whatever its result: subscribes the added channels
    /// in order and saves once. A channel that cannot be added is freed with
    /// its cached file; when the save fails every one of them is taken back
    /// and the outcome is a failure, never "added".
    Outcome SubscribePending();

private:
    enum class Operation { None, Search, Add };

    SubscriptionStore& m_store;
    CSettings& m_settings;
    const platform::Registry& m_registry;
    CConnectionManager& m_connections;

    void OnJobProgress(HttpTransfer&, const JobProgress&) override { }
    /// A step settled already (by a cancel without a thread) stays settled.
    void OnJobFinished(HttpTransfer&) override
    {
        if (m_busy)
            Finish();
    }
    /// OnTransferDone, then the listener hears the end.
    void Finish();
    bool StartFetch(HttpTransfer::Request request, const CConnectionManager& connections);

    Begin Refuse(Refusal refusal, const QString& text);
    void Settle();
    void Load(const QString& devicePath);
    bool KnownUrl(const QString& url) const;
    void Remember(const Channel& record);
    void RaiseWait();
    void LowerWait();

    JobListener<OpmlWebImport>* m_listener = nullptr;
    HttpTransfer m_transfer;
    Operation m_operation = Operation::None;
    QString m_url; ///< of the running Search
    int m_row = -1; ///< of the running Add
    bool m_busy = false;
    bool m_cancelled = false;
    bool m_offline = false;
    bool m_wentOffline = false;
    int m_waitRaised = 0;
    Refusal m_refusal = Refusal::None;
    std::vector<Report> m_reports;

    std::unique_ptr<ChannelTree> m_document;
    OpmlReadFailure m_documentFailure = OpmlReadFailure::None;
    std::vector<Row> m_rows;
    std::vector<std::unique_ptr<Channel>> m_pending;
    QSet<QString> m_pendingUrlKeys;
    QSet<QString> m_pendingFileNames;
};
