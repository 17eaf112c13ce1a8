// SPDX-License-Identifier: MIT
// The validators file of the cached feeds.
#include "update/FeedValidators.h"

#include "platform/FileSystem.h"
#include "subscriptions/ChannelFileName.h"

#include <QJsonDocument>
#include <QJsonObject>

using platform::FileSystem;

namespace {

// Carries each feed's validators from one run to the next, so that a request can be conditional
// while the cached copy is unchanged. Load sets the folder and fills the table, so it comes before
// the other calls. Remember and Forget edit the table and flag it as changed, Trusted compares an
// entry with the file on disk, and Save writes the table back only when flagged.
const QString kFileName = QStringLiteral("validators.json");
// The file is ours, but it sits on a device other programs write to.
constexpr qsizetype kMaxFileBytes = 16 * 1024 * 1024;

// Fills in only size and time; the validators stay empty for Remember to set.
std::optional<FeedValidators::Entry> StampOf(const QString& cacheFolder, const QString& channelFileName)
{
    const auto stat = FileSystem::Stat(FeedCachePath(cacheFolder, channelFileName));
    if (!stat || stat->IsFolder())
        return std::nullopt;
    FeedValidators::Entry entry;
    entry.size = std::int64_t(stat->size);
    entry.modifiedMs = stat->modified.toMSecsSinceEpoch();
    return entry;
}

// Over the length a validator is dropped whole: a shortened one would never
// match.
QString Bounded(const QString& validator)
{
    // A length of exactly 1024 is kept; 1025 gives an empty string, which callers treat as no
    // validator.
    return validator.size() > FeedValidators::kMaxValidatorLength ? QString() : validator;
}

} // namespace

QString FeedValidators::Path(const QString& xml)
{
    return xml.isEmpty() ? QString() : xml + u'\\' + kFileName;
}

void FeedValidators::Load(const QString& cacheFolder)
{
    m_folder = cacheFolder;
    m_entries.clear();
    m_changed = false;
    const auto bytes = FileSystem::ReadAll(Path(m_folder));
    if (!bytes || bytes->size() > kMaxFileBytes)
        return;
    // Malformed JSON gives an empty object, so the loop adds nothing.
    const QJsonObject root = QJsonDocument::fromJson(*bytes).object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        Entry entry;
        // A file written before the bound may hold a longer one.
        entry.etag = Bounded(o.value(QLatin1String("etag")).toString());
        entry.lastModified = Bounded(o.value(QLatin1String("lastModified")).toString());
        // A missing or non-numeric size becomes -1, which matches no real file, so Trusted turns
        // the entry down.
        entry.size = std::int64_t(o.value(QLatin1String("size")).toDouble(-1));
        entry.modifiedMs = std::int64_t(o.value(QLatin1String("modified")).toDouble(-1));
        if (!entry.etag.isEmpty() || !entry.lastModified.isEmpty())
            m_entries.insert(it.key(), entry);
    }
}

bool FeedValidators::Save()
{
    if (!m_changed)
        return true;
    QJsonObject root;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        QJsonObject o;
        if (!it->etag.isEmpty())
            o.insert(QLatin1String("etag"), it->etag);
        if (!it->lastModified.isEmpty())
            o.insert(QLatin1String("lastModified"), it->lastModified);
        // JSON numbers are doubles, exact for whole numbers up to 2^53, far above present-day
        // millisecond times.
        o.insert(QLatin1String("size"), double(it->size));
        o.insert(QLatin1String("modified"), double(it->modifiedMs));
        root.insert(it.key(), o);
    }
    const QString path = Path(m_folder);
    if (path.isEmpty()
        || !FileSystem::WriteAtomically(path, QJsonDocument(root).toJson(QJsonDocument::Compact)))
        return false;
    // Cleared only after a successful write, so that a later Save tries again after a failure.
    m_changed = false;
    return true;
}

std::optional<FeedValidators::Entry> FeedValidators::Trusted(const QString& channelFileName) const
{
    const auto it = m_entries.constFind(channelFileName);
    if (it == m_entries.cend())
        return std::nullopt;
    const auto stamp = StampOf(m_folder, channelFileName);
    if (!stamp || stamp->size != it->size || stamp->modifiedMs != it->modifiedMs)
        return std::nullopt;
    return *it;
}

void FeedValidators::Remember(
    const QString& channelFileName, const QString& givenEtag, const QString& givenLastModified)
{
    const QString etag = Bounded(givenEtag);
    const QString lastModified = Bounded(givenLastModified);
    // The stamp is read from disk now, so the new feed must already be in the cache;
    // UpdateRun::Settle calls this after ReplaceCachedFeed.
    auto stamp = StampOf(m_folder, channelFileName);
    if (!stamp || (etag.isEmpty() && lastModified.isEmpty())) {
        // An older entry must go too, as its validators belong to an earlier copy.
        Forget(channelFileName);
        return;
    }
    stamp->etag = etag;
    stamp->lastModified = lastModified;
    m_entries.insert(channelFileName, *stamp);
    m_changed = true;
}

void FeedValidators::Forget(const QString& channelFileName)
{
    // Removing an unknown name leaves the flag alone and spares Save a write.
    if (m_entries.remove(channelFileName) > 0)
        m_changed = true;
}
