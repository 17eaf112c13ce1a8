// SPDX-License-Identifier: MIT
#include "library/LibraryEntry.h"

#include "platform/Clock.h"

#include <QStringBuilder>

namespace {

// Milliseconds from 1 January 1601 to 1 January 1970.
constexpr std::int64_t kEpochOffsetMs = 11644473600000LL;
constexpr std::int64_t kTicksPerMs = 10000;

} // namespace

QString LibraryEntry::Path() const
{
    // An entry made alone has no folder to join, so its path is the bare file name without a
    // leading backslash.
    if (!location)
        return fileName;
    return location->folder % QLatin1Char('\\') % fileName;
}

const QString& LibraryEntry::ChannelFolder() const
{
    // The return type is a reference, so the empty text must outlive the call.
    static const QString none;
    return location ? location->channelFolder : none;
}

std::uint64_t FileTimeFromUtc(const QDateTime& utc)
{
    if (!utc.isValid())
        return 0;
    const std::int64_t ms = utc.toMSecsSinceEpoch() + kEpochOffsetMs;
    // Checked before the cast, since a negative count would wrap to a huge unsigned time; 1970
    // itself gives 116444736000000000.
    return ms <= 0 ? 0 : std::uint64_t(ms) * kTicksPerMs;
}

std::int64_t UnixMsFromFileTime(std::uint64_t fileTime)
{
    // Dividing while unsigned keeps the quotient within the signed range, so times before 1970
    // come out negative; 0 gives -11644473600000, the start of 1601.
    return std::int64_t(fileTime / kTicksPerMs) - kEpochOffsetMs;
}

QDateTime UtcFromFileTime(std::uint64_t fileTime)
{
    return QDateTime::fromMSecsSinceEpoch(UnixMsFromFileTime(fileTime), Qt::UTC);
}

DateTime LocalDateTimeFromFileTime(std::uint64_t fileTime)
{
    // Converted before the split into parts, as the zone can change the day.
    const QDateTime local = UtcFromFileTime(fileTime).toTimeZone(platform::Clock::Zone());
    const QDate d = local.date();
    const QTime t = local.time();
    return DateTimeFromParts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

QString LibraryRowText(const LibraryEntry& entry)
{
    // One substitution pass: a "%1" in a file name stays as it is.
    return QStringLiteral("%1 (%2)").arg(
        entry.fileName, FormatEpisodeDate(LocalDateTimeFromFileTime(entry.created)));
}
