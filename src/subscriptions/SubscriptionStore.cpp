// SPDX-License-Identifier: MIT
#include "subscriptions/SubscriptionStore.h"

#include "feeds/FeedParser.h"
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
#include "subscriptions/ParsedFeedCache.h"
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
void RemoveStaleTemporaryFeeds(const QString& xmlPath)
{
    const QString folder = platform::Device::ToHostPath(xmlPath);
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

// Cached feed files, and their parsed copies, that no subscription names: a
// subscribe killed between fetching its feed and saving the subscription
// leaves one. Every entry of the tree counts, folders' children too; a
// minute's age keeps the cache of a subscribe under way in another process.
void RemoveOrphanCaches(const ChannelTree& tree, const QString& xmlPath)
{
    const QString folder = platform::Device::ToHostPath(xmlPath);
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
        {QStringLiteral("*.xml"), QStringLiteral("*.parsed"), QStringLiteral("*.parsed.*~")},
        QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& cache : caches) {
        const QString name = cache.fileName();
        // Temporary feeds have a sweep of their own. A parsed cache goes
        // with its feed's name; its temporaries are left only by a killed
        // writer.
        if (name.startsWith(QLatin1String(kTempBaseName)))
            continue;
        if (name.endsWith(QLatin1String(".parsed")) ? named.contains(name.chopped(7) + QStringLiteral(".xml"))
                                                    : !name.endsWith(u'~') && named.contains(name))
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

SubscriptionStore::SubscriptionStore(CSettings& settings)
    : m_settings(settings)
{
}

void SubscriptionStore::Reset()
{
    m_cachesToDelete.clear();
    TellUnlisted(nullptr);
    m_index.Clear();
    m_channels.clear();
    m_tree.reset();
}

void SubscriptionStore::AddUnlistHandler(const void* owner, std::function<void(const Channel*)> handler)
{
    m_onUnlist.emplace_back(owner, std::move(handler));
}

void SubscriptionStore::RemoveUnlistHandler(const void* owner)
{
    std::erase_if(m_onUnlist, [owner](const auto& h) { return h.first == owner; });
}

void SubscriptionStore::TellUnlisted(const Channel* record) const
{
    for (const auto& handler : m_onUnlist)
        handler.second(record);
}

QString SubscriptionStore::ShippedSeedFile() { return QStringLiteral(":/seed/Podcasts.opml"); }

bool SubscriptionStore::LoadTree(const QString& seedFile)
{
    const QString path = m_settings.GetSubscriptionFilePath();
    if (!path.isEmpty() && !FileSystem::Exists(path)) {
        CreateFolderPath(m_settings.GetXmlPath());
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
        RemoveStaleTemporaryFeeds(m_settings.GetXmlPath());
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
            platform::Trace::Tob(QStringLiteral("SubscriptionStore::LoadTree"), m_loadNotice);
        if (m_tree)
            BuildChannelList();
        // Only a file read whole names every channel.
        if (m_tree && read.wellFormed)
            RemoveOrphanCaches(*m_tree, m_settings.GetXmlPath());
        return true;
    }
    m_tree.reset(new (std::nothrow) ChannelTree);
    return m_tree != nullptr;
}

bool SubscriptionStore::ChangedOnDisk() const
{
    // A file that is gone holds nothing to lose: the next save writes it anew.
    const QString path = m_settings.GetSubscriptionFilePath();
    if (path.isEmpty())
        return false;
    const platform::FileStamp now = platform::FileStamp::Of(platform::Device::ToHostPath(path));
    return now.exists && now != m_fileStamp;
}

bool SubscriptionStore::ReloadIfChanged()
{
    if (!ChangedOnDisk())
        return false;
    LoadTree(QString());
    return true;
}

bool SubscriptionStore::SaveTree()
{
    m_saveProblem.clear();
    if (!m_tree)
        return false;
    const QString path = m_settings.GetSubscriptionFilePath();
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
    CreateFolderPath(m_settings.GetXmlPath());
    if (!OpmlWriter::WriteFile(*m_tree, path, platform::AtomicFile::Previous::Keep)) {
        m_saveProblem = platform::ErrorText(platform::GetLastError());
        return false;
    }
    m_fileStamp = platform::FileStamp::Of(platform::Device::ToHostPath(path));
    for (const QString& cache : m_cachesToDelete) {
        // A channel subscribed again meanwhile owns the file once more.
        if (!m_index.FindChannelByFileName(cache.mid(cache.lastIndexOf(u'\\') + 1).chopped(4))) {
            FileSystem::DeleteFile(cache);
            ParsedFeedCache::Remove(cache);
        }
    }
    m_cachesToDelete.clear();
    return true;
}

void SubscriptionStore::BuildChannelList()
{
    TellUnlisted(nullptr);
    m_index.Clear();
    m_channels.clear();
    if (!m_tree)
        return;
    for (const auto& entry : m_tree->entries)
        AttachEntry(entry.get());
}

void SubscriptionStore::InsertInTitleOrder(std::unique_ptr<Channel> record)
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
    m_index.Add(listed);
}

bool SubscriptionStore::Retitle(Channel* record, const QString& title)
{
    const auto listed = std::find_if(
        m_channels.begin(), m_channels.end(), [record](const auto& c) { return c.get() == record; });
    if (listed == m_channels.end() || !record->entry)
        return false;
    std::unique_ptr<Channel> owned = std::move(*listed);
    m_channels.erase(listed);
    m_index.Remove(record);
    record->entry->title = title;
    record->fileName = ChannelFileName(title);
    InsertInTitleOrder(std::move(owned));
    return true;
}

void SubscriptionStore::Unlist(Channel* record)
{
    m_index.Remove(record);
    TellUnlisted(record);
    const std::size_t at = m_index.ListPosition(record);
    if (at < m_channels.size())
        m_channels.erase(m_channels.begin() + std::ptrdiff_t(at));
}

Channel* SubscriptionStore::AttachEntry(ChannelEntry* entry)
{
    std::unique_ptr<Channel> record = Channel::ForEntry(entry, m_settings.GetXmlPath());
    if (!record)
        return nullptr;
    if (entry->counter < 0)
        entry->counter = 0;
    Channel* listed = record.get();
    InsertInTitleOrder(std::move(record));
    return listed;
}

Channel* SubscriptionStore::AddChannel(std::unique_ptr<Channel>& record)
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

std::vector<Channel*> SubscriptionStore::AddNewChannels(std::vector<std::unique_ptr<Channel>>& records)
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

QString SubscriptionStore::AddedChannelsText(const Channel* single, int added)
{
    if (!single)
        return FormatText(
            platform::Strings::Get(platform::StringId::ChannelsAdded), {QString::number(added)});
    QString title = single->entry ? single->entry->title : QString();
    if (title.isEmpty())
        title = QStringLiteral("Untitled Channel");
    return FormatText(platform::Strings::Get(platform::StringId::ChannelAdded), {title});
}

bool SubscriptionStore::DeleteChannel(Channel* record)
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
    m_index.Remove(record);
    TellUnlisted(record);
    record->entry = nullptr;
    m_channels.erase(listed);
    return true;
}

int SubscriptionStore::ImportEntries(std::vector<std::unique_ptr<ChannelEntry>>& entries, bool copy)
{
    // Importing the tree into itself would append to the list being walked.
    if (!m_tree || &entries == &m_tree->entries)
        return 0;
    return Import(entries, copy);
}

int SubscriptionStore::Import(std::vector<std::unique_ptr<ChannelEntry>>& entries, bool copy)
{
    int added = 0;
    for (auto& slot : entries) {
        ChannelEntry* entry = slot.get();
        if (!entry)
            continue;
        // The file name test covers an equal title as well.
        if (!entry->xmlUrl.isEmpty() && !entry->title.isEmpty() && !m_index.FindChannelByUrl(entry->xmlUrl)
            && !m_index.FindChannelByFileName(ChannelFileName(entry->title))) {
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

int SubscriptionStore::WithdrawEntriesAfter(std::size_t topLevelCount)
{
    if (!m_tree)
        return 0;
    auto& top = m_tree->entries;
    int withdrawn = 0;
    while (top.size() > topLevelCount) {
        ChannelEntry* entry = top.back().get();
        if (Channel* owner = m_index.FindOwnerOf(entry)) {
            Unlist(owner);
            ++withdrawn;
        }
        top.pop_back();
    }
    return withdrawn;
}

bool SubscriptionStore::LoadFeed(Channel* record)
{
    if (!record || record->fileName.isEmpty())
        return false;
    const QString path = record->CachePath();
    if (path.isEmpty())
        return false;
    const QString feedUrl = record->entry ? record->entry->xmlUrl : QString();
    return record->AdoptFeed(
        ParsedFeedCache::Load(path, feedUrl), Channel::InvalidMarker::Keep, Channel::EpisodeNames::Given);
}

bool SubscriptionStore::SetSyncMark(Channel* record, bool on)
{
    if (!IsListed(record) || !record->entry || record->syncMark == on)
        return false;
    record->entry->SetSyncMark(on);
    record->syncMark = on;
    return true;
}

void SubscriptionStore::SetValid(Channel* record, bool valid)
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

int SubscriptionStore::ChannelStatus(const Channel* record) const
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

QString SubscriptionStore::DisplayTitle(const Channel* record) const
{
    return record && record->entry ? StripTags(record->entry->title) : QString();
}

void SubscriptionStore::DeleteCachedFeedFile(const Channel* record) const
{
    if (record && !record->fileName.isEmpty()) {
        FileSystem::DeleteFile(record->CachePath());
        ParsedFeedCache::Remove(record->CachePath());
    }
}
