// SPDX-License-Identifier: MIT
#include "subscriptions/ChannelIndex.h"

#include "net/NormalizeUrl.h"
#include "subscriptions/ChannelFileName.h"

#include <algorithm>

namespace {

// Finds channels through three hashes, by address key, title and file name, where one key can hold
// several records. m_indexed remembers the keys each record went in under, so Remove still clears
// the right slots after the record's fields have changed. A find tests the candidates of one slot
// against their present fields and returns the one that stands first in the list. The index owns
// no records, and a field edited in place needs Reindex before its new value can be found.
QString TitleOf(const Channel* record) { return record && record->entry ? record->entry->title : QString(); }

} // namespace

// Keeps a reference, so the list must outlive the index. Records already in the list are not
// indexed here; each needs Add.
ChannelIndex::ChannelIndex(const List& list)
    : m_list(list)
{
}

// The record must not be null nor indexed already: a second Add with changed fields would
// overwrite its stored keys and leave pointers in the old slots that Remove no longer reaches.
void ChannelIndex::Add(Channel* record)
{
    IndexKeys keys;
    // Without an entry the record goes in under an empty title; the finds by title and address
    // pass it over, as they require an entry.
    if (record->entry) {
        keys.urlKey = FeedUrlKey(record->entry->xmlUrl);
        keys.title = record->entry->title;
    }
    keys.fileName = record->fileName;
    m_byUrlKey[keys.urlKey].push_back(record);
    m_byTitle[keys.title].push_back(record);
    m_byFileName[keys.fileName].push_back(record);
    m_indexed.insert(record, keys);
}

void ChannelIndex::Remove(const Channel* record)
{
    const auto indexed = m_indexed.constFind(record);
    if (indexed == m_indexed.constEnd())
        return;
    const auto drop = [record](Index& index, const QString& key) {
        const auto slot = index.find(key);
        if (slot == index.end())
            return;
        std::erase(*slot, record);
        if (slot->empty())
            index.erase(slot);
    };
    drop(m_byUrlKey, indexed->urlKey);
    drop(m_byTitle, indexed->title);
    drop(m_byFileName, indexed->fileName);
    // Comes last, because the calls above read their keys through this iterator.
    m_indexed.erase(indexed);
}

void ChannelIndex::Clear()
{
    m_byUrlKey.clear();
    m_byTitle.clear();
    m_byFileName.clear();
    m_indexed.clear();
}

void ChannelIndex::Reindex(Channel* record)
{
    // Keeps an unlisted record from entering the look-ups by this way.
    if (!IsListed(record))
        return;
    Remove(record);
    Add(record);
}

std::size_t ChannelIndex::ListPosition(const Channel* record) const
{
    // The list is in title order, so the record lies among those whose title
    // equals its own without case; a record whose title was edited in place
    // is looked for everywhere.
    const QString title = TitleOf(record);
    auto at = std::lower_bound(m_list.begin(), m_list.end(), title, [](const auto& listed, const QString& t) {
        return TitleOf(listed.get()).compare(t, Qt::CaseInsensitive) < 0;
    });
    for (; at != m_list.end() && TitleOf(at->get()).compare(title, Qt::CaseInsensitive) == 0; ++at) {
        if (at->get() == record)
            return std::size_t(at - m_list.begin());
    }
    const auto anywhere
        = std::find_if(m_list.begin(), m_list.end(), [record](const auto& c) { return c.get() == record; });
    return std::size_t(anywhere - m_list.begin());
}

bool ChannelIndex::ListedBefore(const Channel* a, const Channel* b) const
{
    // A null counts as standing last, so a record found always beats none.
    if (!a || !b)
        return a != nullptr;
    return ListPosition(a) < ListPosition(b);
}

template <typename Test>
Channel* ChannelIndex::FirstIndexed(const Index& index, const QString& key, Test test) const
{
    const auto slot = index.constFind(key);
    if (slot == index.constEnd())
        return nullptr;
    Channel* first = nullptr;
    for (Channel* candidate : *slot) {
        // The test is repeated on the present fields, since a record edited in place may still sit
        // under its old key.
        if (test(candidate) && (!first || ListedBefore(candidate, first)))
            first = candidate;
    }
    return first;
}

Channel* ChannelIndex::FindChannelByFileName(const QString& fileName) const
{
    return FirstIndexed(m_byFileName, fileName, [&](const Channel* c) { return c->fileName == fileName; });
}

Channel* ChannelIndex::FindChannelByTitle(const QString& title) const
{
    return FirstIndexed(
        m_byTitle, title, [&](const Channel* c) { return c->entry && c->entry->title == title; });
}

Channel* ChannelIndex::FindChannelByUrl(const QString& url) const
{
    return FirstIndexed(m_byUrlKey, FeedUrlKey(url),
        [&](const Channel* c) { return c->entry && SameFeedUrl(c->entry->xmlUrl, url); });
}

Channel* ChannelIndex::FindChannelByUrlOrTitle(const QString& url, const QString& title) const
{
    if (url.isEmpty() && title.isEmpty())
        return nullptr;
    if (url.isEmpty())
        return FindChannelByTitle(title);
    if (title.isEmpty())
        return FindChannelByUrl(url);
    // With both given, list order decides, not the kind of match: an address match at position 7
    // loses to a title match at 3.
    Channel* byUrl = FindChannelByUrl(url);
    Channel* byTitle = FindChannelByTitle(title);
    return ListedBefore(byTitle, byUrl) ? byTitle : byUrl;
}

Channel* ChannelIndex::FindOwnerOf(const ChannelEntry* entry) const
{
    if (!entry)
        return nullptr;
    // Works as long as the record is indexed under the file name its entry's title gives; among
    // those sharing that name, the entry's own pointer decides.
    const auto slot = m_byFileName.constFind(ChannelFileName(entry->title));
    Channel* owner = nullptr;
    if (slot != m_byFileName.constEnd()) {
        for (Channel* c : *slot) {
            if (c->entry == entry)
                owner = c;
        }
    }
    return owner;
}

bool ChannelIndex::IsListed(const Channel* record) const { return record && m_indexed.contains(record); }
