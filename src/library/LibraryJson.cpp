// SPDX-License-Identifier: MIT
#include "library/LibraryJson.h"

#include "platform/Device.h"
#include "util/DigitText.h"
#include "util/FileUtil.h"
#include "util/JsonWriter.h"

namespace {

QString KindName(int mediaKind)
{
    switch (mediaKind) {
    case MediaKindAudio:
        return QStringLiteral("audio");
    case MediaKindVideo:
        return QStringLiteral("video");
    default:
        return QStringLiteral("other");
    }
}

// The host path of an entry's file, its folder mapped once per listing. A
// file's name is one path component, so it joins its folder's host path as
// it is; below the device's own root a top folder may be mapped elsewhere.
const QString& HostPath(const LibraryEntry& entry, LibraryHostFolders& folders)
{
    QString& path = folders.path;
    const QString& name = entry.fileName;
    if (!entry.location || entry.location->folder.isEmpty() || name.isEmpty() || name == QLatin1String(".")
        || name == QLatin1String("..") || name.contains(QLatin1Char('\\')))
        return path = platform::Device::ToHostPath(entry.Path());
    auto known = folders.byLocation.constFind(entry.location);
    if (known == folders.byLocation.constEnd()) {
        const QString& folder = entry.location->folder;
        const bool deviceRoot = platform::Device::Normalize(folder) == QLatin1String("\\");
        known = folders.byLocation.insert(
            entry.location, deviceRoot ? QString() : platform::Device::ToHostPath(folder));
    }
    if (known->isEmpty())
        return path = platform::Device::ToHostPath(entry.Path());
    // Into the text of the last path, whose room the next one reuses.
    path.resize(0);
    path.append(*known).append(QLatin1Char('/')).append(name);
    return path;
}

// "yyyy-MM-ddTHH:mm:ss.zzzZ", as QDateTime writes a UTC time with
// milliseconds, without its general formatting; years past 9999 are left to
// QDateTime, and so is the instant itself only then.
const QString& UtcText(std::uint64_t fileTime, QString& text)
{
    const qint64 ms = UnixMsFromFileTime(fileTime);
    constexpr qint64 kMsPerDay = 86400000;
    constexpr qint64 kYear10000 = 253402300800000; // 10000-01-01T00:00:00Z
    if (ms >= kYear10000 || ms < -62135596800000) // before year 1
        return text = UtcFromFileTime(fileTime).toString(Qt::ISODateWithMs);
    const qint64 days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
    const qint64 inDay = ms - days * kMsPerDay;
    // Days to the civil date (proleptic Gregorian), eras of 400 years.
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const int year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
    const int milli = int(inDay % 1000);
    const int second = int(inDay / 1000 % 60);
    const int minute = int(inDay / 60000 % 60);
    const int hour = int(inDay / 3600000);
    char latin[25];
    WriteIsoDateTime(latin, year, month, day, hour, minute, second);
    latin[19] = '.';
    WriteDigits(latin + 20, milli, 3);
    latin[23] = 'Z';
    text.resize(24);
    QChar* out = text.data();
    for (int i = 0; i < 24; ++i)
        out[i] = QLatin1Char(latin[i]);
    return text;
}

} // namespace

QJsonObject LibraryEntryToJson(const LibraryEntry& entry)
{
    return QJsonObject {
        {QStringLiteral("fileName"), entry.fileName},
        {QStringLiteral("channelFolder"), entry.ChannelFolder()},
        {QStringLiteral("kind"), KindName(entry.mediaKind)},
        {QStringLiteral("path"), platform::Device::ToHostPath(entry.Path())},
        {QStringLiteral("size"), qint64(entry.size)},
        {QStringLiteral("created"), UtcFromFileTime(entry.created).toString(Qt::ISODateWithMs)},
    };
}

void WriteLibraryEntryJson(JsonWriter& out, const LibraryEntry& entry, LibraryHostFolders& folders)
{
    // In key order, as QJsonObject writes them.
    out.BeginObject();
    out.Member("channelFolder", entry.ChannelFolder());
    out.Member("created", UtcText(entry.created, folders.created));
    out.Member("fileName", entry.fileName);
    out.Member("kind", KindName(entry.mediaKind));
    out.Member("path", HostPath(entry, folders));
    out.Member("size", qint64(entry.size));
    out.EndObject();
}
