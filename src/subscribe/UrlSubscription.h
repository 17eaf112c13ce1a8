// SPDX-License-Identifier: MIT
// Subscribing to a channel by its feed address: the check, the duplicate
// tests, the download, and the new channel built from the feed's header. The
// "Enter URL" screen and `podcasts-cli subscribe` present it.
#pragma once

#include "net/HttpTransfer.h"
#include "settings/WaitCursor.h"
#include "util/JobListener.h"

#include <QString>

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
struct Feed;

class UrlSubscription final : private JobListener<HttpTransfer> {
public:
    static constexpr int kFetchTimeoutMs = 30000;
    static constexpr int kMaxUrlLength = 256;

    /// Refuses a channel these channels already have.
    UrlSubscription(const ChannelIndex& channels, CSettings& settings, CConnectionManager& connections);
    /// Channels not taken by the caller are freed with their cached feed files.
    ~UrlSubscription() override;
    UrlSubscription(const UrlSubscription&) = delete;
    UrlSubscription& operator=(const UrlSubscription&) = delete;

    /// Hears the end of each download, settled (LastOutcome), on the thread
    /// that made the subscription; a cancel without a transfer thread tells
    /// it at once.
    void SetListener(JobListener<UrlSubscription>* listener);

    /// Done is offered only for more than 7 characters ("http://" alone is not enough).
    static bool DoneEnabled(const QString& text, bool trimmed = true);

    enum class Begin {
        Ignored, ///< a sequence is under way already
        Started, ///< the download runs; its end will be told
        Refused, ///< ErrorText() says why; nothing is fetched
    };
    /// Checks the typed address and starts its download.
    Begin Start(const QString& typedUrl);

    enum class Outcome {
        Added, ///< one new channel waits in NewChannels()
        Failed, ///< ErrorText() says why (empty when cancelled); try again
    };
    /// Settles the download once its transfer has ended, for a caller that
    /// waits on it instead of listening.
    Outcome OnTransferDone();
    /// What the last settled download came to.
    Outcome LastOutcome() const { return m_outcome; }

    enum class CancelResult {
        Close, ///< nothing runs: the screen ends
        Cancelling, ///< the download is aborted; its outcome follows
        Ignored, ///< a cancel is under way already
    };
    CancelResult Cancel();

    QString Url() const { return m_url; }
    QString ErrorText() const { return m_error; }
    bool IsBusy() const { return m_busy; }
    /// Created and not yet handed over; the caller moves them out.
    std::vector<std::unique_ptr<Channel>>& NewChannels() { return m_newChannels; }

    /// The title the next channel is subscribed under in place of its
    /// feed's; empty for the feed's own.
    void SetTitle(const QString& title) { m_title = title.trimmed(); }
    /// The subscribed channel that refused the last one (same address, or a
    /// title that names the same cached file); none otherwise.
    const Channel* Existing() const { return m_existing; }

    /// The message text for an unsupported or unusable address.
    static QString UnsupportedUrlText(const QString& url);

private:
    void OnJobProgress(HttpTransfer&, const JobProgress&) override { }
    /// A download settled already (by Cancel) must not be settled twice.
    void OnJobFinished(HttpTransfer&) override
    {
        if (m_busy)
            Finish();
    }
    /// OnTransferDone, then the listener hears the end.
    void Finish();
    void CleanUp();

    const ChannelIndex& m_channels;
    CSettings& m_settings;
    const platform::Registry& m_registry;
    CConnectionManager& m_connections;
    QString m_url = QStringLiteral("http://");
    QString m_error;
    QString m_title;
    const Channel* m_existing = nullptr;
    bool m_busy = false;
    bool m_cancelled = false;
    bool m_fetchStarted = false;
    // Held while a check-and-fetch sequence is under way.
    std::optional<WaitCursor> m_waitCursor;
    Outcome m_outcome = Outcome::Failed;
    JobListener<UrlSubscription>* m_listener = nullptr;
    HttpTransfer m_transfer;
    std::vector<std::unique_ptr<Channel>> m_newChannels;
};
