// SPDX-License-Identifier: MIT
#include "subscriptions/AppModel.h"

#include "feeds/FeedParser.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "subscriptions/OpmlReader.h"
#include "subscriptions/OpmlWriter.h"
#include "util/FileUtil.h"
#include "util/TextUtil.h"

#include <QFile>

#include <algorithm>
#include <new>

using platform::FileSystem;

namespace {

const QString kSync = QStringLiteral("sync;");
const QString kInvalid = QStringLiteral("invalid;");

QString TitleOf(const Channel* record) { return record && record->entry ? record->entry->title : QString(); }

// The seed reaches the subscription path whole or not at all, and never
// replaces a file that appeared meanwhile.
void CopySeed(const QString& seedFile, const QString& target)
{
    if (seedFile.isEmpty())
        return;
    QFile seed(seedFile);
    if (!seed.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = seed.readAll();
    const QString temp = target + QStringLiteral(".seed~");
    if (!FileSystem::WriteAtomically(temp, bytes))
        return;
    if (!FileSystem::Rename(temp, target))
        FileSystem::DeleteFile(temp);
}

} // namespace

AppModel& AppModel::Instance()
{
    // Freed after main() returns, with the rest of the program's static state.
    static AppModel model;
    return model;
}

void AppModel::Reset()
{
    m_current = nullptr;
    m_channels.clear();
    m_tree.reset();
    m_library.Clear();
}

QString AppModel::ShippedSeedFile() { return QStringLiteral(":/seed/Podcasts.opml"); }

bool AppModel::LoadTree(const QString& seedFile)
{
    const QString path = CSettings::GetSubscriptionFilePath();
    if (!path.isEmpty() && !FileSystem::Exists(path)) {
        CreateFolderPath(CSettings::GetXmlPath());
        CopySeed(seedFile, path);
    }

    Reset();
    if (!path.isEmpty() && FileSystem::Exists(path)) {
        m_tree = OpmlReader::ReadFile(path);
        if (m_tree)
            BuildChannelList();
        return true;
    }
    m_tree.reset(new (std::nothrow) ChannelTree);
    return m_tree != nullptr;
}

bool AppModel::SaveTree()
{
    if (!m_tree)
        return false;
    const QString path = CSettings::GetSubscriptionFilePath();
    if (path.isEmpty())
        return false;
    CreateFolderPath(CSettings::GetXmlPath());
    return OpmlWriter::WriteFile(*m_tree, path);
}

void AppModel::BuildChannelList()
{
    m_current = nullptr;
    m_channels.clear();
    if (!m_tree)
        return;
    for (const auto& entry : m_tree->entries)
        AttachEntry(entry.get());
}

void AppModel::InsertInTitleOrder(std::unique_ptr<Channel> record)
{
    // Before the first record whose title is not less than the new one, so
    // that among equal titles the newest comes first.
    // The list is kept in this order, so a binary search finds the place.
    const QString title = TitleOf(record.get());
    auto at = std::lower_bound(
        m_channels.begin(), m_channels.end(), title, [](const auto& listed, const QString& t) {
            return TitleOf(listed.get()).compare(t, Qt::CaseInsensitive) < 0;
        });
    m_channels.insert(at, std::move(record));
}

Channel* AppModel::AttachEntry(ChannelEntry* entry)
{
    std::unique_ptr<Channel> record = Channel::ForEntry(entry);
    if (!record)
        return nullptr;
    if (entry->counter < 0)
        entry->counter = 0;
    Channel* listed = record.get();
    InsertInTitleOrder(std::move(record));
    return listed;
}

Channel* AppModel::AddChannel(std::unique_ptr<Channel>& record)
{
    if (!m_tree || !record || !record->entry || record->detachedEntry.get() != record->entry)
        return nullptr;
    ChannelEntry* entry = record->entry;
    entry->kind = ChannelEntry::KindFor(entry->xmlUrl);
    if (entry->counter < 0)
        entry->counter = 0;
    m_tree->entries.push_back(std::move(record->detachedEntry));
    Channel* listed = record.get();
    InsertInTitleOrder(std::move(record));
    return listed;
}

std::vector<Channel*> AppModel::AddNewChannels(std::vector<std::unique_ptr<Channel>>& records)
{
    std::vector<Channel*> added;
    for (std::unique_ptr<Channel>& record : records) {
        if (!record)
            continue;
        const QString cache = record->CachePath();
        if (Channel* channel = AddChannel(record)) {
            added.push_back(channel);
        } else {
            FileSystem::DeleteFile(cache);
            record.reset();
        }
    }
    return added;
}

QString AppModel::AddedChannelsText(const Channel* single, int added)
{
    if (!single)
        return FormatText(platform::Strings::Get(21146), {QString::number(added)});
    QString title = single->entry ? single->entry->title : QString();
    if (title.isEmpty())
        title = QStringLiteral("Untitled Channel");
    return FormatText(platform::Strings::Get(21145), {title});
}

bool AppModel::DeleteChannel(Channel* record)
{
    if (!m_tree || !record)
        return false;
    // Only a listed record is looked into.
    const auto listed = std::find_if(
        m_channels.begin(), m_channels.end(), [record](const auto& c) { return c.get() == record; });
    if (listed == m_channels.end() || !record->entry)
        return false;
    auto& top = m_tree->entries;
    const auto entry
        = std::find_if(top.begin(), top.end(), [record](const auto& e) { return e.get() == record->entry; });
    if (entry == top.end())
        return false;
    top.erase(entry);
    record->entry = nullptr;
    DeleteCachedFeedFile(record);
    if (m_current == record)
        m_current = nullptr;
    m_channels.erase(listed);
    return true;
}

int AppModel::ImportEntries(std::vector<std::unique_ptr<ChannelEntry>>& entries, bool copy)
{
    // Importing the tree into itself would append to the list being walked.
    if (!m_tree || &entries == &m_tree->entries)
        return 0;
    return Import(entries, copy);
}

int AppModel::Import(std::vector<std::unique_ptr<ChannelEntry>>& entries, bool copy)
{
    int added = 0;
    for (auto& slot : entries) {
        ChannelEntry* entry = slot.get();
        if (!entry)
            continue;
        if (!entry->xmlUrl.isEmpty() && !entry->title.isEmpty()
            && !FindChannelByUrlOrTitle(entry->xmlUrl, entry->title)) {
            std::unique_ptr<ChannelEntry> taken = copy ? entry->CopyWithoutChildren() : std::move(slot);
            if (!AttachEntry(taken.get())) {
                if (!copy)
                    slot = std::move(taken);
                continue; // nor its children
            }
            m_tree->entries.push_back(std::move(taken));
            ++added;
        }
        // Children are read from the listed entry, never from the copy.
        added += Import(entry->children, copy);
    }
    if (!copy)
        std::erase_if(entries, [](const auto& e) { return !e; });
    return added;
}

Channel* AppModel::FindChannelByFileName(const QString& fileName) const
{
    for (const auto& c : m_channels) {
        if (c->fileName == fileName)
            return c.get();
    }
    return nullptr;
}

Channel* AppModel::FindChannelByTitle(const QString& title) const
{
    for (const auto& c : m_channels) {
        if (c->entry && c->entry->title == title)
            return c.get();
    }
    return nullptr;
}

Channel* AppModel::FindChannelByUrl(const QString& url) const
{
    for (const auto& c : m_channels) {
        if (c->entry && c->entry->xmlUrl == url)
            return c.get();
    }
    return nullptr;
}

Channel* AppModel::FindChannelByUrlOrTitle(const QString& url, const QString& title) const
{
    if (url.isEmpty() && title.isEmpty())
        return nullptr;
    if (url.isEmpty())
        return FindChannelByTitle(title);
    if (title.isEmpty())
        return FindChannelByUrl(url);
    for (const auto& c : m_channels) {
        if (c->entry && (c->entry->title == title || c->entry->xmlUrl == url))
            return c.get();
    }
    return nullptr;
}

bool AppModel::IsListed(const Channel* record) const
{
    return record && std::any_of(m_channels.begin(), m_channels.end(), [record](const auto& c) {
        return c.get() == record;
    });
}

void AppModel::SetCurrentChannel(Channel* record)
{
    if (IsListed(record))
        m_current = record;
    else
        m_current = m_channels.empty() ? nullptr : m_channels.front().get();
}

Channel* AppModel::GetCurrentChannel()
{
    if (!IsListed(m_current))
        m_current = m_channels.empty() ? nullptr : m_channels.front().get();
    return m_current;
}

bool AppModel::LoadFeed(Channel* record)
{
    if (!record || record->fileName.isEmpty())
        return false;
    const QString path = record->CachePath();
    if (path.isEmpty())
        return false;
    std::unique_ptr<Feed> feed = ParseFeedFile(path);
    if (!feed)
        return false;
    record->feed = std::move(feed);
    record->valid = true;
    return true;
}

bool AppModel::SetSyncMark(Channel* record, bool on)
{
    if (!IsListed(record) || !record->entry || record->syncMark == on)
        return false;
    if (on)
        record->entry->flags += kSync;
    else
        record->entry->flags.remove(kSync);
    record->syncMark = on;
    return true;
}

void AppModel::SetValid(Channel* record, bool valid)
{
    if (!record)
        return;
    if (record->entry) {
        if (valid)
            record->entry->flags.remove(kInvalid);
        else if (record->valid)
            record->entry->flags += kInvalid;
    }
    record->valid = valid;
}

int AppModel::ChannelStatus(const Channel* record) const
{
    if (!record)
        return ChannelStatusNoEntry;
    if (record->syncMark)
        return ChannelStatusSync;
    if (!record->valid)
        return ChannelStatusInvalid;
    if (!record->entry)
        return ChannelStatusNoEntry;
    if (!record->feed && !record->CacheFileExists())
        return ChannelStatusNeverFetched;
    return ChannelStatusAvailable;
}

QString AppModel::DisplayTitle(const Channel* record) const
{
    return record && record->entry ? StripTags(record->entry->title) : QString();
}

void AppModel::DeleteCachedFeedFile(const Channel* record) const
{
    if (record && !record->fileName.isEmpty())
        FileSystem::DeleteFile(record->CachePath());
}
