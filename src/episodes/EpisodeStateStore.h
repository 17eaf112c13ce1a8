// SPDX-License-Identifier: MIT
// What the listener did with each episode: seen in a list, played. "New" is
// an episode the store has not heard of, so an update makes new episodes
// without telling anyone, and a lost file only makes everything new again.
// "Downloaded" is never kept: the file on the device says it.
#pragma once

#include "platform/AtomicFile.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class CSettings;
struct Channel;
struct Feed;
struct FeedItem;

enum class EpisodeState {
    New, ///< appeared since the channel's episodes were last shown
    Seen, ///< shown in a list, not played
    Played, ///< played through the program, or marked so
};

class EpisodeStateStore {
public:
    /// The state file lies beside the subscription file the settings name.
    explicit EpisodeStateStore(CSettings& settings);
    EpisodeStateStore(const EpisodeStateStore&) = delete;
    EpisodeStateStore& operator=(const EpisodeStateStore&) = delete;

    /// The file's device path; empty while the settings name no subscription file.
    QString FilePath() const;
    /// Reads the file. A missing one is an empty store; a damaged one is
    /// copied aside first (LoadNotice says where) and the store starts
    /// empty, so every episode counts as new again. False only when the
    /// file is damaged and no copy of it could be kept: then nothing is saved
    /// over it in this run.
    bool Load();
    /// Reads the file again when another process wrote it since.
    void ReloadIfChanged();
    QString LoadNotice() const { return m_loadNotice; }
    /// Why the last change could not be written; empty after a good one.
    QString SaveProblem() const { return m_saveProblem; }

    /// The channel's key: its feed address, which stays when the channel
    /// gets another title (MoveChannel follows a new address).
    static QString ChannelKey(const Channel& channel);
    /// The episode's key: its guid, else its enclosure address, else its
    /// title and date.
    static QString EpisodeKey(const FeedItem& item);

    EpisodeState StateOf(const QString& channelKey, const FeedItem& item) const;
    int NewCount(const QString& channelKey, const Feed& feed) const;
    /// The same count over episode keys (EpisodeKey, UTF-8).
    int NewCount(const QString& channelKey, const std::vector<QByteArray>& episodeKeys) const;

    /// Whether a media file name left behind by an episode that is gone from
    /// the feed is still on the device (its state is kept while it is).
    using FileCheck = std::function<bool(const QString& mediaFileName)>;
    /// The channel's episodes were shown (each classified, for its file
    /// name): every new one becomes seen. States
    /// of episodes that left the feed are dropped unless their file is still
    /// there. False when the change could not be written (SaveProblem).
    bool MarkSeen(const QString& channelKey, const Feed& feed, const FileCheck& fileExists);
    /// Sets one episode's state; New forgets it, so it counts as new again.
    bool SetState(const QString& channelKey, const FeedItem& item, EpisodeState state);
    bool MarkAllPlayed(const QString& channelKey, const Feed& feed);
    /// A deleted channel's states go with it.
    bool DropChannel(const QString& channelKey);
    /// A channel's address changed: its states follow it.
    bool MoveChannel(const QString& fromKey, const QString& toKey);

    /// The media file names remembered for the channel's episodes, those
    /// that left the feed included.
    QStringList FileNames(const QString& channelKey) const;

    /// Whether any state of the channel is kept: false for a channel never
    /// listed since it was subscribed (or since the file was lost).
    bool KnowsChannel(const QString& channelKey) const { return m_channels.contains(channelKey); }

    /// The number of episode states kept (benchmarks, tests).
    qsizetype Size() const;

private:
    struct Entry {
        EpisodeState state = EpisodeState::Seen;
        QByteArray fileName; ///< the media file name when it was last seen, UTF-8
    };
    /// By episode key, UTF-8.
    using ChannelStates = QHash<QByteArray, Entry>;

    /// Under the device's write lock: reads the file again when another
    /// writer changed it, applies the change and writes the file.
    bool Change(const std::function<bool(QHash<QString, ChannelStates>&)>& change);
    bool Parse(const QByteArray& bytes);
    QByteArray Serialize() const;

    CSettings& m_settings;
    QHash<QString, ChannelStates> m_channels;
    platform::FileStamp m_stamp;
    bool m_writable = true;
    QString m_loadNotice;
    QString m_saveProblem;
};
