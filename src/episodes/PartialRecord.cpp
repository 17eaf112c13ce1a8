// SPDX-License-Identifier: MIT
#include "episodes/PartialRecord.h"

#include "episodes/EpisodeFiles.h"
#include "feeds/Feed.h"
#include "platform/FileSystem.h"
#include "settings/CSettings.h"
#include "util/FileUtil.h"

#include <algorithm>
#include <limits>

#include <QJsonDocument>
#include <QJsonObject>

// For a tag W/"a1" this gives the Last-Modified text, and for "a1" the tag itself, quotes
// included.
QString PartialRecord::Validator() const
{
    if (!etag.isEmpty() && !etag.startsWith(QLatin1String("W/")))
        return etag;
    return lastModified;
}

QString PartialRecord::PathOf(const QString& partialPath) { return PartialRecordPath(partialPath); }

bool PartialRecord::IsRecordFile(const QString& path, QString* partialPath)
{
    // An empty partial path gives the bare suffix, so PathOf and this test share one rule for the
    // name. This holds as long as PartialRecordPath only appends to its argument.
    const QString suffix = PartialRecordPath(QString());
    if (!path.endsWith(suffix, Qt::CaseInsensitive))
        return false;
    const QString partial = path.chopped(suffix.size());
    if (!partial.endsWith(QLatin1String(".qdl"), Qt::CaseInsensitive))
        return false;
    // Written only for a true result; the caller's string is otherwise untouched.
    if (partialPath)
        *partialPath = partial;
    return true;
}

// A missing field, or one of another JSON kind, reads as empty or 0 and does not fail the load.
// Only the address is required, since without it there is nothing to resume from.
std::optional<PartialRecord> PartialRecord::Load(const QString& partialPath)
{
    const std::optional<QByteArray> bytes = platform::FileSystem::ReadAll(PathOf(partialPath));
    if (!bytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    PartialRecord record;
    record.channel = o.value(QLatin1String("channel")).toString();
    record.title = o.value(QLatin1String("title")).toString();
    record.type = o.value(QLatin1String("type")).toString();
    record.url = o.value(QLatin1String("url")).toString();
    record.etag = o.value(QLatin1String("etag")).toString();
    record.lastModified = o.value(QLatin1String("lastModified")).toString();
    record.length = o.value(QLatin1String("length")).toInteger();
    record.bytes = o.value(QLatin1String("bytes")).toInteger();
    record.saved = QDateTime::fromString(o.value(QLatin1String("saved")).toString(), Qt::ISODate);
    if (record.url.isEmpty())
        return std::nullopt;
    return record;
}

// The record is taken by value, so the new time goes into the copy and the caller's own stays as
// it was.
bool PartialRecord::Save(const QString& partialPath, PartialRecord record)
{
    record.saved = QDateTime::currentDateTimeUtc();
    QJsonObject o;
    o.insert(QLatin1String("channel"), record.channel);
    o.insert(QLatin1String("title"), record.title);
    o.insert(QLatin1String("type"), record.type);
    o.insert(QLatin1String("url"), record.url);
    o.insert(QLatin1String("etag"), record.etag);
    o.insert(QLatin1String("lastModified"), record.lastModified);
    // The cast picks the 64-bit overload of QJsonValue; where std::int64_t is long, the call would
    // be ambiguous without it.
    o.insert(QLatin1String("length"), qint64(record.length));
    o.insert(QLatin1String("bytes"), qint64(record.bytes));
    o.insert(QLatin1String("saved"), record.saved.toString(Qt::ISODate));
    return platform::FileSystem::WriteAtomically(PathOf(partialPath), QJsonDocument(o).toJson());
}

// The partial goes first. If only the record is left behind, FindAll passes over it, since it
// needs the partial's size as well.
void PartialRecord::Discard(const QString& partialPath)
{
    platform::FileSystem::DeleteFile(partialPath);
    platform::FileSystem::DeleteFile(PathOf(partialPath));
}

FeedItem PartialRecord::Item() const
{
    FeedItem item;
    item.title = title;
    item.enclosure.url = url;
    item.enclosure.type = type;
    // The enclosure's length has 32 bits, the record's 64: 3000000000 becomes 2147483647, and a
    // negative length becomes 0.
    item.enclosure.length
        = std::int32_t(std::clamp<std::int64_t>(length, 0, std::numeric_limits<std::int32_t>::max()));
    // Classified last, when title, address and type are filled in. The record keeps no guid and no
    // date, so the item has neither from it.
    ClassifyEpisode(item);
    return item;
}

std::vector<KeptPartial> PartialRecord::FindAll(CSettings& settings)
{
    std::vector<KeptPartial> found;
    const QString root = settings.GetDownloadRoot();
    if (root.isEmpty())
        return found;
    WalkTree(
        root, QStringLiteral("*.*"),
        [&found](const QString& path, std::uint32_t attributes, void*) {
            QString partial;
            if (attributes & platform::FILE_ATTRIBUTE_DIRECTORY || !IsRecordFile(path, &partial))
                return true;
            const std::optional<PartialRecord> record = Load(partial);
            const auto info = platform::FileSystem::Stat(partial);
            // Needs a readable record, the partial itself and a channel name. The size comes from
            // the file as it is now, not from the record's bytes, which may be older.
            if (record && info && !record->channel.isEmpty())
                found.push_back(KeptPartial {partial, *record, std::int64_t(info->size)});
            return true;
        },
        nullptr);
    // By path, so the result does not depend on the order in which the folders are walked.
    std::sort(found.begin(), found.end(),
        [](const KeptPartial& a, const KeptPartial& b) { return a.partialPath < b.partialPath; });
    return found;
}
