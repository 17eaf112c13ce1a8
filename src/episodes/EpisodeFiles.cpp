// SPDX-License-Identifier: MIT
#include "episodes/EpisodeFiles.h"

#include "episodes/EpisodeDetails.h"
#include "feeds/DateTime.h"
#include "feeds/Feed.h"
#include "platform/FileSystem.h"
#include "platform/MediaType.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"
#include "settings/CSettings.h"
#include "settings/StorageLocations.h"
#include "subscriptions/ChannelFileName.h"
#include "util/FileUtil.h"
#include "util/TextUtil.h"

#include <QCryptographicHash>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace {

// Only ASCII passes here: QChar's own letter test would also accept accented and non-Latin
// letters, which must not reach a file extension.
bool IsAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// One plain name: nothing that could lead out of the folder it is joined to.
bool IsPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The download roots in the order a file is looked for; storages that are
// not there are left out.
QStringList EpisodeRoots(CSettings& settings, bool searchAll)
{
    // The order matters to FindEpisodeFile, which returns the first match: a file on My Device
    // wins over a copy on the card or in internal storage.
    QStringList roots {settings.GetMyDevicePath()};
    if (searchAll)
        roots << settings.GetStorageCardPath() << settings.GetInternalStoragePath();
    // An empty root would turn into a path starting with "\" plus the channel folder, so it has to
    // go before paths are built.
    roots.removeAll(QString());
    return roots;
}

} // namespace

// Letter case is kept: "/a/ep.1.mp3?x=2" gives ".mp3" and "/a/EP.MP3" gives ".MP3". The query
// never counts, because only the path is examined.
QString MediaExtensionOfUrl(const QString& url)
{
    if (url.isEmpty())
        return QString();
    // The path alone, still encoded: an encoded slash belongs to its segment.
    const QString path = QUrl(url.trimmed(), QUrl::TolerantMode).path(QUrl::FullyEncoded);
    // Without any slash lastIndexOf gives -1, so mid(0) takes the whole path as the segment.
    const QString segment
        = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    const QString extension = segment.mid(dot + 1);
    // These checks run on the decoded text, so an encoded slash is caught here: "x.mp3%2F.."
    // decodes to "x.mp3/..", whose last dot leaves an empty extension.
    if (extension.isEmpty() || extension.size() > kMaxMediaExtension
        || !std::all_of(extension.begin(), extension.end(), IsAsciiLetterOrDigit)
        || extension.compare(QLatin1String("qdl"), Qt::CaseInsensitive) == 0)
        return QString();
    return QLatin1Char('.') + extension;
}

QString MediaFileName(const QString& title, const QString& url, const QString& suffix)
{
    const QString extension = MediaExtensionOfUrl(url);
    if (extension.isEmpty())
        return QString();
    const QString base = ChannelFileName(title);
    if (suffix.isEmpty())
        return base + extension;
    // A long title gives way, so the suffix that sets the name apart stays.
    const QString tail = ChannelFileName(suffix);
    // With a tail of 11 characters the base keeps at most kChannelFileNameLength - 11. The
    // extension is not counted in that limit. qMax matters because left() with a negative count
    // returns the whole string.
    return base.left(qMax(0, kChannelFileNameLength - int(tail.size()))) + tail + extension;
}

// Feed order decides which episode keeps the plain name. For three episodes with one title and one
// date, the first stays plain, the second gets the date, and the third gets the date and the hash.
void DistinguishSameTitleEpisodes(Feed& feed)
{
    QSet<QString> taken;
    for (const auto& item : feed.items) {
        // ClassifyEpisode builds the name from the suffix, so one left from an earlier run must go
        // first or the plain name would never be tried.
        item->fileNameSuffix.clear();
        ClassifyEpisode(*item);
        if (item->localFileName.isEmpty())
            continue;
        if (taken.contains(item->localFileName)) {
            int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, dayOfWeek = 0;
            if (HasEpisodeDate(item->date)
                && SplitDateTime(item->date, year, month, day, hour, minute, second, dayOfWeek)) {
                // The suffix alone changes nothing; classifying again rebuilds localFileName,
                // which the next check reads.
                item->fileNameSuffix = QString::asprintf(" %04d-%02d-%02d", year, month, day);
                ClassifyEpisode(*item);
            }
        }
        // This also catches an episode without a usable date: its name is unchanged and therefore
        // still taken.
        if (taken.contains(item->localFileName)) {
            const QString& id = !item->guid.isEmpty() ? item->guid
                : !item->enclosure.url.isEmpty()      ? item->enclosure.url
                                                      : item->title;
            // Appending keeps a date already set. The hash depends only on the id, so the same
            // episode gets the same suffix on each run and its downloaded file is found again.
            item->fileNameSuffix += QLatin1Char(' ')
                + QString::fromLatin1(
                    QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
            ClassifyEpisode(*item);
        }
        taken.insert(item->localFileName);
    }
}

// Reads fileNameSuffix, so set that first. Afterwards localFileName is non-empty only if mediaKind
// is not MediaKindOther.
void ClassifyEpisode(FeedItem& item)
{
    // The file's name decides as it will once the file is there (library,
    // player); the announced type only for a name the system does not know.
    item.localFileName = item.enclosure.url.isEmpty()
        ? QString()
        : MediaFileName(item.title, item.enclosure.url, item.fileNameSuffix);
    // An episode is classified without a device's store at hand, so by the
    // system's types alone; the store's table still rules at the player's door.
    static const platform::Registry noTable;
    item.mediaKind = item.localFileName.isEmpty()
        ? MediaKindOther
        : platform::MediaType::KindOf(noTable, item.localFileName, QString(), item.enclosure.type);
    if (item.mediaKind == MediaKindOther)
        item.localFileName.clear();
}

bool SearchAllStorages(const platform::Registry& registry)
{
    return StorageLocations::StorageCardPresent(registry)
        || StorageLocations::InternalStoragePresent(registry);
}

QString FindEpisodeFile(
    CSettings& settings, const QString& channelFileName, const QString& mediaFileName, bool searchAll)
{
    if (!IsPlainName(channelFileName) || !IsPlainName(mediaFileName))
        return QString();
    for (const QString& root : EpisodeRoots(settings, searchAll)) {
        // The three-argument arg() substitutes in one pass, so a "%2" or "%3" inside a folder or
        // file name stays literal.
        const QString path = QStringLiteral("%1\\%2\\%3").arg(root, channelFileName, mediaFileName);
        if (platform::FileSystem::IsFile(path))
            return path;
    }
    return QString();
}

QSet<QString> DownloadedFileNames(CSettings& settings, const QString& channelFileName, bool searchAll)
{
    QSet<QString> names;
    if (!IsPlainName(channelFileName))
        return names;
    for (const QString& root : EpisodeRoots(settings, searchAll)) {
        for (const platform::FileEntry& entry :
            platform::FileSystem::ListFolder(QStringLiteral("%1\\%2").arg(root, channelFileName))) {
            // Folders are skipped to agree with FindEpisodeFile, which accepts files only. A name
            // present on several storages appears once in the set.
            if (!entry.IsFolder())
                names.insert(entry.name);
        }
    }
    return names;
}

QString RefreshDownloaded(CSettings& settings, const QString& channelFileName, FeedItem& item, bool searchAll)
{
    if (item.mediaKind == MediaKindOther)
        ClassifyEpisode(item);
    const QString path = item.mediaKind == MediaKindOther
        ? QString()
        : FindEpisodeFile(settings, channelFileName, item.localFileName, searchAll);
    item.downloaded = !path.isEmpty();
    return path;
}

// Reports `downloaded` as last set and does not look at the disk; call RefreshDownloaded first
// when the file may have come or gone.
int EpisodePicture(FeedItem& item)
{
    if (item.mediaKind == MediaKindOther)
        ClassifyEpisode(item);
    if (item.mediaKind == MediaKindOther || item.localFileName.isEmpty())
        return EpisodePictureNone;
    const int base = item.mediaKind == MediaKindAudio ? EpisodePictureAudio : EpisodePictureVideo;
    // Relies on each downloaded picture directly following its plain one in the enum: 5 + 1 = 6
    // for audio, 9 + 1 = 10 for video.
    return base + (item.downloaded ? 1 : 0);
}

QString EpisodeRowText(FeedItem& item)
{
    if (EpisodePicture(item) == EpisodePictureNone)
        return item.title;
    // A negative length counts as 0; cast directly, -1 would show as 4294967295 bytes.
    const auto length = std::uint32_t(std::max<std::int32_t>(item.enclosure.length, 0));
    return QStringLiteral("%1(%2)").arg(item.title, FormatSize(length));
}

// foundPath is left untouched for NoMedia; for every later outcome it holds the search result,
// which is empty when no file was found.
PlayOutcome PlayEpisode(
    CSettings& settings, const QString& channelFileName, FeedItem& item, QString* foundPath)
{
    if (EpisodePicture(item) == EpisodePictureNone)
        return PlayOutcome::NoMedia;
    const QString path = RefreshDownloaded(settings, channelFileName, item, true);
    if (foundPath)
        *foundPath = path;
    if (path.isEmpty())
        return PlayOutcome::NotFound;
    switch (platform::ShellOpen::Open(settings.Store(), path)) {
    case platform::ShellOpen::Result::Started:
        return PlayOutcome::Started;
    case platform::ShellOpen::Result::NoFile:
        // The file was there for the search but gone when opened, so the flag just set by
        // RefreshDownloaded is taken back.
        item.downloaded = false;
        return PlayOutcome::NotFound;
    case platform::ShellOpen::Result::NotMedia:
        return PlayOutcome::Refused;
    case platform::ShellOpen::Result::NoPlayer:
        return PlayOutcome::NoPlayer;
    default:
        return PlayOutcome::PlayerFailed;
    }
}
