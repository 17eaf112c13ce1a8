// SPDX-License-Identifier: MIT
// The subscriptions of the device: the tree read from the subscription file,
// the channel list built from its top level, and the file's safe keeping.
#pragma once

#include "platform/AtomicFile.h"
#include "subscriptions/Channel.h"
#include "subscriptions/ChannelIndex.h"
#include "subscriptions/ChannelTree.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

enum ChannelStatusImage : int {
    ChannelStatusNoEntry = -1,
    ChannelStatusNeverFetched = 0,
    ChannelStatusAvailable = 1,
    ChannelStatusSync = 2,
    ChannelStatusInvalid = 4,
};

class CSettings;

class SubscriptionStore {
public:
    /// The subscription file and the cached feeds lie where the settings say.
    explicit SubscriptionStore(CSettings& settings);
    SubscriptionStore(const SubscriptionStore&) = delete;
    SubscriptionStore& operator=(const SubscriptionStore&) = delete;

    /// Frees the channels and the tree, as before the first load.
    void Reset();

    /// The seed copied when the subscription file is missing: the one built
    /// into the program.
    static QString ShippedSeedFile();

    /// Loads the subscription file, first copying the seed (a host or
    /// resource path; empty for none) when the file is missing. A file that
    /// exists but is not OPML leaves the model without a tree, so nothing is
    /// saved over it. False only when not even an empty tree can be made.
    bool LoadTree(const QString& seedFile = ShippedSeedFile());
    /// Writes the tree to the subscription file; false without a tree or
    /// when the file cannot be written (the old file then stays as it was).
    /// The file it replaces stays beside it as "Podcasts.opml.bak".
    bool SaveTree();
    /// Whether another program (or the user) changed the subscription file
    /// since this process last read or wrote it.
    bool ChangedOnDisk() const;
    /// Reads the subscription file again when it changed on disk; true when
    /// it did. Every record and entry pointer taken before is void afterwards.
    bool ReloadIfChanged();
    /// Why the last SaveTree failed, in words for the user; empty after a
    /// successful one.
    QString SaveProblem() const { return m_saveProblem; }
    /// What the last load found wrong with the subscription file, for the
    /// user: a damaged file (copied aside before anything can be saved over
    /// it) or one that could not be read at all. Empty when the file was whole.
    QString LoadNotice() const { return m_loadNotice; }

    /// Remakes the channel list from the top level of the tree.
    void BuildChannelList();
    /// A record for a channel entry, put into the list in title order; none
    /// (and nothing kept) when the entry is not a usable channel.
    Channel* AttachEntry(ChannelEntry* entry);
    /// Takes a record made elsewhere, with its detached entry, appending the
    /// entry to the top level of the tree. On failure (no tree, no entry) the
    /// record stays with the caller. No duplicate test: callers test first.
    Channel* AddChannel(std::unique_ptr<Channel>& record);
    /// Adds each new record (AddChannel); one that cannot be added is freed
    /// and its cached feed file deleted. Returns the channels added.
    std::vector<Channel*> AddNewChannels(std::vector<std::unique_ptr<Channel>>& records);
    /// The report after adding: "\"<title>\" added." for the one channel
    /// given (a title of its own or "Untitled Channel"), else the count.
    static QString AddedChannelsText(const Channel* single, int added);
    /// Removes a listed record and its top-level entry. Its cached feed file
    /// goes with the next successful SaveTree, so the file on disk never lists
    /// a channel whose cache is gone.
    bool DeleteChannel(Channel* record);
    /// Subscribes each channel of the entries, depth first, that is not yet
    /// subscribed by URL or title, appending it flat at the top level: a copy
    /// without children when copy is set, else the entry itself taken out of
    /// the list. Returns the number added.
    /// A channel counts as subscribed when one is found by its address
    /// (FindChannelByUrl) or shares its cached feed file (file name), which
    /// covers an equal title too: two channels never share one cache.
    int ImportEntries(std::vector<std::unique_ptr<ChannelEntry>>& entries, bool copy);
    /// Takes back the entries appended to the top level after the first
    /// topLevelCount, with their records, leaving every cached file alone:
    /// for an import whose save failed, so that the model again matches the
    /// file. Returns the number of channels taken back.
    int WithdrawEntriesAfter(std::size_t topLevelCount);

    /// The look-ups into the channel list.
    const ChannelIndex& Index() const { return m_index; }
    /// Tells the handler of each record as it leaves the list (none: the
    /// whole list went), so that a holder of a record can let go of it,
    /// until the same owner is removed.
    void AddUnlistHandler(const void* owner, std::function<void(const Channel*)> handler);
    void RemoveUnlistHandler(const void* owner);

    /// Parses the channel's cached feed file; on success the feed replaces
    /// the old one and the channel is valid.
    static bool LoadFeed(Channel* record);
    /// True when the mark changed. Only for listed records.
    bool SetSyncMark(Channel* record, bool on);
    static void SetValid(Channel* record, bool valid);
    int ChannelStatus(const Channel* record) const;
    /// The entry title without markup.
    QString DisplayTitle(const Channel* record) const;
    void DeleteCachedFeedFile(const Channel* record) const;

    ChannelTree* Tree() const { return m_tree.get(); }
    const std::vector<std::unique_ptr<Channel>>& Channels() const { return m_channels; }
    bool IsListed(const Channel* record) const { return m_index.IsListed(record); }
    /// Brings the look-ups in step after a listed record's title, address or
    /// file name changed.
    void Reindex(Channel* record) { m_index.Reindex(record); }
    /// Gives a listed record's entry a new title (and the file name it
    /// derives) and moves the record to its place in title order; the
    /// record stays the same object, so holders of it keep it. Files are
    /// left alone: ChannelEdit moves them.
    bool Retitle(Channel* record, const QString& title);

private:
    void InsertInTitleOrder(std::unique_ptr<Channel> record);
    int Import(std::vector<std::unique_ptr<ChannelEntry>>& entries, bool copy);
    /// Removes a listed record without touching its cached file.
    void Unlist(Channel* record);
    void TellUnlisted(const Channel* record) const;

    CSettings& m_settings;
    QString m_loadNotice;
    QString m_saveProblem;
    platform::FileStamp m_fileStamp; ///< of the subscription file as last read or written
    std::vector<QString> m_cachesToDelete; ///< of deleted channels, for after the next save
    std::vector<std::pair<const void*, std::function<void(const Channel*)>>> m_onUnlist;
    // Declared before the channels so that the records, which point into the
    // tree, go first.
    std::unique_ptr<ChannelTree> m_tree;
    std::vector<std::unique_ptr<Channel>> m_channels;
    ChannelIndex m_index {m_channels};
};
