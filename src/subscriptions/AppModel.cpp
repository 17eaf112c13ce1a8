// SPDX-License-Identifier: MIT
#include "subscriptions/AppModel.h"

#include "feeds/FeedParser.h"
#include "net/NormalizeUrl.h"
#include "platform/AtomicFile.h"
#include "platform/Device.h"
#include "platform/DeviceWriteLock.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "settings/CSettings.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/OpmlReader.h"
#include "subscriptions/OpmlWriter.h"
#include "util/FileUtil.h"
#include "util/TextUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <new>

using platform::FileSystem;

namespace {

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

// Temporary feed files whose process was killed before it could remove
// them; a minute's age keeps those of a fetch under way in another process.
void RemoveStaleTemporaryFeeds()
{
    const QString folder = platform::Device::ToHostPath(CSettings::GetXmlPath());
    if (folder.isEmpty())
        return;
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList stale
        = QDir(folder).entryInfoList({QLatin1String(kTempBaseName) + QStringLiteral("*.xml")},
            QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& file : stale) {
        if (file.lastModified().toUTC() < before)
            QFile::remove(file.absoluteFilePath());
    }
}

// Cached feed files that no subscription names: a subscribe killed between
// fetching its feed and saving the subscription leaves one. Every entry of
// the tree counts, folders' children too; a minute's age keeps the cache of
// a subscribe under way in another process.
void RemoveOrphanCaches(const ChannelTree& tree)
{
    const QString folder = platform::Device::ToHostPath(CSettings::GetXmlPath());
    if (folder.isEmpty())
        return;
    QSet<QString> named;
    std::vector<const ChannelEntry*> pending;
    for (const auto& entry : tree.entries)
        pending.push_back(entry.get());
    while (!pending.empty()) {
        const ChannelEntry* entry = pending.back();
        pending.pop_back();
        if (!entry)
            continue;
        if (!entry->title.isEmpty())
            named.insert(ChannelFileName(entry->title) + QStringLiteral(".xml"));
        for (const auto& child : entry->children)
            pending.push_back(child.get());
    }
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList caches = QDir(folder).entryInfoList(
        {QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& cache : caches) {
        // Temporary feeds have a sweep of their own.
        if (cache.fileName().startsWith(QLatin1String(kTempBaseName)) || named.contains(cache.fileName()))
            continue;
        if (cache.lastModified().toUTC() < before)
            QFile::remove(cache.absoluteFilePath());
    }
}

// Keeps a damaged subscription file aside and gives the copy's device path.
QString KeepDamagedCopy(const QString& path)
{
    const QString copy = platform::AtomicFile::KeepDamagedCopy(platform::Device::ToHostPath(path));
    return copy.isEmpty() ? QString() : path.left(path.lastIndexOf(u'\\') + 1) + QFileInfo(copy).fileName();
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
    m_cachesToDelete.clear();
    m_current = nullptr;
    ClearIndexes();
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
    m_loadNotice.clear();
    m_fileStamp = {};
    if (!path.isEmpty() && FileSystem::Exists(path)) {
        const QString host = platform::Device::ToHostPath(path);
        // What killed saves left in the subscription folder and in the
        // folder exports open in.
        platform::AtomicFile::RemoveStaleTemporaries(QFileInfo(host).absolutePath());
        platform::AtomicFile::RemoveStaleTemporaries(platform::Device::ToHostPath(
            platform::Device::SpecialFolderPath(platform::SpecialFolder::Personal)
            + QStringLiteral("\\Podcasts")));
        RemoveStaleTemporaryFeeds();
        m_fileStamp = platform::FileStamp::Of(host);
        OpmlReadResult read = OpmlReader::Read(path);
        m_tree = std::move(read.tree);
        if (m_tree && !read.wellFormed) {
            // What was read may be a fraction of the file: the next save
            // would drop the rest, so the file is kept aside first.
            const QString aside = KeepDamagedCopy(path);
            if (aside.isEmpty()) {
                m_tree.reset();
                m_loadNotice
                    = FormatText(platform::Strings::Get(platform::StringId::SubscriptionFileUnreadable),
                        {QStringLiteral("it is damaged and no copy of it could be kept")});
            } else {
                // Whole channels only: folders, and an outline cut off
                // before its address, are no channel the user got back.
                m_loadNotice = FormatText(platform::Strings::Get(platform::StringId::SubscriptionFileDamaged),
                    {QString::number(read.channels), aside});
            }
        } else if (!m_tree) {
            m_loadNotice = FormatText(platform::Strings::Get(platform::StringId::SubscriptionFileUnreadable),
                {OpmlReader::FailureText(read.failure)});
        }
        if (!m_loadNotice.isEmpty())
            platform::Trace::Tob(QStringLiteral("AppModel::LoadTree"), m_loadNotice);
        if (m_tree)
            BuildChannelList();
        // Only a file read whole names every channel.
        if (m_tree && read.wellFormed)
            RemoveOrphanCaches(*m_tree);
        return true;
    }
    m_tree.reset(new (std::nothrow) ChannelTree);
    return m_tree != nullptr;
}

bool AppModel::ChangedOnDisk() const
{
    // A file that is gone holds nothing to lose: the next save writes it anew.
    const QString path = CSettings::GetSubscriptionFilePath();
    if (path.isEmpty())
        return false;
    const platform::FileStamp now = platform::FileStamp::Of(platform::Device::ToHostPath(path));
    return now.exists && now != m_fileStamp;
}

bool AppModel::ReloadIfChanged()
{
    if (!ChangedOnDisk())
        return false;
    const Channel* current = m_current;
    const QString currentUrl = current && current->entry ? current->entry->xmlUrl : QString();
    LoadTree(QString());
    if (!currentUrl.isEmpty())
        SetCurrentChannel(FindChannelByUrl(currentUrl));
    return true;
}

bool AppModel::SaveTree()
{
    m_saveProblem.clear();
    if (!m_tree)
        return false;
    const QString path = CSettings::GetSubscriptionFilePath();
    if (path.isEmpty())
        return false;
    // Every writer of the device saves under its lock, and never over a file
    // another one saved since this one read it.
    const platform::DeviceWriteLock lock;
    if (!lock.IsHeld()) {
        m_saveProblem = lock.Problem();
        return false;
    }
    if (ChangedOnDisk()) {
        m_saveProblem = QStringLiteral("the subscription file was changed by another program meanwhile");
        return false;
    }
    CreateFolderPath(CSettings::GetXmlPath());
    if (!OpmlWriter::WriteFile(*m_tree, path, platform::AtomicFile::Previous::Keep)) {
        m_saveProblem = platform::ErrorText(platform::GetLastError());
        return false;
    }
    m_fileStamp = platform::FileStamp::Of(platform::Device::ToHostPath(path));
    for (const QString& cache : m_cachesToDelete) {
        // A channel subscribed again meanwhile owns the file once more.
        if (!FindChannelByFileName(cache.mid(cache.lastIndexOf(u'\\') + 1).chopped(4)))
            FileSystem::DeleteFile(cache);
    }
    m_cachesToDelete.clear();
    return true;
}

void AppModel::BuildChannelList()
{
    m_current = nullptr;
    ClearIndexes();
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
    Channel* listed = record.get();
    m_channels.insert(at, std::move(record));
    AddToIndexes(listed);
}

void AppModel::AddToIndexes(Channel* record)
{
    IndexKeys keys;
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

void AppModel::RemoveFromIndexes(const Channel* record)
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
    m_indexed.erase(indexed);
}

void AppModel::ClearIndexes()
{
    m_byUrlKey.clear();
    m_byTitle.clear();
    m_byFileName.clear();
    m_indexed.clear();
}

void AppModel::Reindex(Channel* record)
{
    if (!IsListed(record))
        return;
    RemoveFromIndexes(record);
    AddToIndexes(record);
}

std::size_t AppModel::ListPosition(const Channel* record) const
{
    // The list is in title order, so the record lies among those whose title
    // equals its own without case; a record whose title was edited in place
    // is looked for everywhere.
    const QString title = TitleOf(record);
    auto at = std::lower_bound(
        m_channels.begin(), m_channels.end(), title, [](const auto& listed, const QString& t) {
            return TitleOf(listed.get()).compare(t, Qt::CaseInsensitive) < 0;
        });
    for (; at != m_channels.end() && TitleOf(at->get()).compare(title, Qt::CaseInsensitive) == 0; ++at) {
        if (at->get() == record)
            return std::size_t(at - m_channels.begin());
    }
    const auto anywhere = std::find_if(
        m_channels.begin(), m_channels.end(), [record](const auto& c) { return c.get() == record; });
    return std::size_t(anywhere - m_channels.begin());
}

bool AppModel::ListedBefore(const Channel* a, const Channel* b) const
{
    if (!a || !b)
        return a != nullptr;
    return ListPosition(a) < ListPosition(b);
}

template <typename Test>
Channel* AppModel::FirstIndexed(const Index& index, const QString& key, Test test) const
{
    const auto slot = index.constFind(key);
    if (slot == index.constEnd())
        return nullptr;
    Channel* first = nullptr;
    for (Channel* candidate : *slot) {
        if (test(candidate) && (!first || ListedBefore(candidate, first)))
            first = candidate;
    }
    return first;
}

void AppModel::Unlist(Channel* record)
{
    RemoveFromIndexes(record);
    if (m_current == record)
        m_current = nullptr;
    const std::size_t at = ListPosition(record);
    if (at < m_channels.size())
        m_channels.erase(m_channels.begin() + std::ptrdiff_t(at));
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
        return FormatText(
            platform::Strings::Get(platform::StringId::ChannelsAdded), {QString::number(added)});
    QString title = single->entry ? single->entry->title : QString();
    if (title.isEmpty())
        title = QStringLiteral("Untitled Channel");
    return FormatText(platform::Strings::Get(platform::StringId::ChannelAdded), {title});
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
    // The cached feed goes only once the subscription file no longer lists
    // the channel: a crash before that save must not leave a subscribed
    // channel without its cache.
    if (!record->fileName.isEmpty())
        m_cachesToDelete.push_back(record->CachePath());
    top.erase(entry);
    RemoveFromIndexes(record);
    record->entry = nullptr;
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
        // The file name test covers an equal title as well.
        if (!entry->xmlUrl.isEmpty() && !entry->title.isEmpty() && !FindChannelByUrl(entry->xmlUrl)
            && !FindChannelByFileName(ChannelFileName(entry->title))) {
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
    return FirstIndexed(m_byFileName, fileName, [&](const Channel* c) { return c->fileName == fileName; });
}

Channel* AppModel::FindChannelByTitle(const QString& title) const
{
    return FirstIndexed(
        m_byTitle, title, [&](const Channel* c) { return c->entry && c->entry->title == title; });
}

Channel* AppModel::FindChannelByUrl(const QString& url) const
{
    return FirstIndexed(m_byUrlKey, FeedUrlKey(url),
        [&](const Channel* c) { return c->entry && SameFeedUrl(c->entry->xmlUrl, url); });
}

Channel* AppModel::FindChannelByUrlOrTitle(const QString& url, const QString& title) const
{
    if (url.isEmpty() && title.isEmpty())
        return nullptr;
    if (url.isEmpty())
        return FindChannelByTitle(title);
    if (title.isEmpty())
        return FindChannelByUrl(url);
    Channel* byUrl = FindChannelByUrl(url);
    Channel* byTitle = FindChannelByTitle(title);
    return ListedBefore(byTitle, byUrl) ? byTitle : byUrl;
}

bool AppModel::IsListed(const Channel* record) const { return record && m_indexed.contains(record); }

int AppModel::WithdrawEntriesAfter(std::size_t topLevelCount)
{
    if (!m_tree)
        return 0;
    auto& top = m_tree->entries;
    int withdrawn = 0;
    while (top.size() > topLevelCount) {
        ChannelEntry* entry = top.back().get();
        if (entry) {
            const auto slot = m_byFileName.constFind(ChannelFileName(entry->title));
            Channel* owner = nullptr;
            if (slot != m_byFileName.constEnd()) {
                for (Channel* c : *slot) {
                    if (c->entry == entry)
                        owner = c;
                }
            }
            if (owner) {
                Unlist(owner);
                ++withdrawn;
            }
        }
        top.pop_back();
    }
    return withdrawn;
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
    const QString feedUrl = record->entry ? record->entry->xmlUrl : QString();
    return record->AdoptFeed(ParseFeedFile(path, nullptr, feedUrl), Channel::InvalidMarker::Keep);
}

bool AppModel::SetSyncMark(Channel* record, bool on)
{
    if (!IsListed(record) || !record->entry || record->syncMark == on)
        return false;
    record->entry->SetSyncMark(on);
    record->syncMark = on;
    return true;
}

void AppModel::SetValid(Channel* record, bool valid)
{
    if (!record)
        return;
    // Setting valid clears the marker even when the mark is set already, as
    // it is right after a feed has been attached.
    if (record->entry) {
        if (valid)
            record->entry->SetInvalid(false);
        else if (record->valid)
            record->entry->SetInvalid(true);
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
