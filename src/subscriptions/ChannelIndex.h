// SPDX-License-Identifier: MIT
// The look-ups into the channel list: by address (FeedUrlKey), by title and
// by cached file name, each a hash, so that importing thousands of channels
// is not quadratic.
#pragma once

#include "subscriptions/Channel.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

class ChannelIndex {
public:
    using List = std::vector<std::unique_ptr<Channel>>;

    /// Indexes records of this list, which is kept in title order and
    /// decides which of several matches comes first.
    explicit ChannelIndex(const List& list);
    ChannelIndex(const ChannelIndex&) = delete;
    ChannelIndex& operator=(const ChannelIndex&) = delete;

    void Add(Channel* record);
    void Remove(const Channel* record);
    void Clear();

    // Exact comparisons (addresses by FeedUrlKey), first match in list
    // order. A listed channel's title and address are not edited in place;
    // code that must do so calls Reindex afterwards.
    Channel* FindChannelByFileName(const QString& fileName) const;
    Channel* FindChannelByTitle(const QString& title) const;
    Channel* FindChannelByUrl(const QString& url) const;
    Channel* FindChannelByUrlOrTitle(const QString& url, const QString& title) const;
    /// The listed record that owns this entry, found by its file name.
    Channel* FindOwnerOf(const ChannelEntry* entry) const;

    bool IsListed(const Channel* record) const;
    /// Brings the look-ups in step after a listed record's title, address or
    /// file name changed.
    void Reindex(Channel* record);

    /// Where a listed record stands in the list; the list's size when it is
    /// not there.
    std::size_t ListPosition(const Channel* record) const;

private:
    /// The keys a record was indexed under, so that it leaves the indexes
    /// under the same keys.
    struct IndexKeys {
        QString urlKey;
        QString title;
        QString fileName;
    };
    using Index = QHash<QString, std::vector<Channel*>>;

    /// Of the records indexed under the key, the first in list order that
    /// still passes the test.
    template <typename Test> Channel* FirstIndexed(const Index& index, const QString& key, Test test) const;
    /// Whether a comes before b in the channel list.
    bool ListedBefore(const Channel* a, const Channel* b) const;

    const List& m_list;
    Index m_byUrlKey;
    Index m_byTitle;
    Index m_byFileName;
    QHash<const Channel*, IndexKeys> m_indexed; ///< every listed record
};
