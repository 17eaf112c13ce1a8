// SPDX-License-Identifier: MIT
#include "subscriptions/ParsedFeedCache.h"

#include "episodes/EpisodeFiles.h"
#include "feeds/FeedParser.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QtEndian>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Bumped whenever the layout below or what the parser puts into a Feed
// changes. The program's version is checked as well, so a release never
// trusts what an earlier one wrote; between builds of one version only this
// number tells them apart.
constexpr char kMagic[8] = {'\x7f', 'P', 'F', 'E', 'E', 'D', '\r', '\n'};
constexpr std::uint32_t kFormat = 1;
constexpr char kEnd[4] = {'E', 'N', 'D', '\n'};
// Marks a null string apart from an empty one.
constexpr std::uint32_t kNullString = 0xffffffffu;
// The fewest bytes an item can take: its strings and fixed fields, used to
// refuse a count no file of this size could hold before reserving for it.
constexpr std::size_t kItemStrings = 14;
constexpr std::size_t kMinItemBytes = kItemStrings * 4 + 9 + 4 + 4 + 4 + 1;

class Writer {
public:
    void Raw(const char* data, std::size_t size) { m_bytes.append(data, qsizetype(size)); }
    template <typename T> void Int(T value)
    {
        const T le = qToLittleEndian(value);
        Raw(reinterpret_cast<const char*>(&le), sizeof le);
    }
    void Text(const QString& text)
    {
        if (text.isNull()) {
            Int(kNullString);
            return;
        }
        const QByteArray utf8 = text.toUtf8();
        Int(std::uint32_t(utf8.size()));
        m_bytes.append(utf8);
    }
    void Date(const DateTime& date)
    {
        Int(std::bit_cast<std::uint64_t>(date.days));
        Int(std::uint8_t(date.status));
    }
    QByteArray& Bytes() { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Every read checks what is left first; the first failure sticks, and a
// reader that failed gives only empty values from then on.
class Reader {
public:
    explicit Reader(QByteArrayView bytes)
        : m_data(bytes.data())
        , m_left(std::size_t(bytes.size()))
    {
    }
    bool Ok() const { return m_ok; }
    std::size_t Left() const { return m_left; }
    bool Raw(const char* expected, std::size_t size)
    {
        if (!Take(size) || std::memcmp(m_data - size, expected, size) != 0)
            return Fail();
        return true;
    }
    template <typename T> T Int()
    {
        T value {};
        if (Take(sizeof value))
            std::memcpy(&value, m_data - sizeof value, sizeof value);
        return qFromLittleEndian(value);
    }
    QString Text()
    {
        const auto size = Int<std::uint32_t>();
        if (size == kNullString || !m_ok)
            return QString();
        if (!Take(size))
            return QString();
        return QString::fromUtf8(m_data - size, qsizetype(size));
    }
    DateTime Date()
    {
        DateTime date;
        date.days = std::bit_cast<double>(Int<std::uint64_t>());
        const auto status = Int<std::uint8_t>();
        if (status > std::uint8_t(DateTimeStatus::Null))
            Fail();
        date.status = DateTimeStatus(status);
        return date;
    }
    bool Fail()
    {
        m_ok = false;
        m_left = 0;
        return false;
    }

private:
    bool Take(std::size_t size)
    {
        if (!m_ok || size > m_left)
            return Fail();
        m_data += size;
        m_left -= size;
        return true;
    }

    const char* m_data;
    std::size_t m_left;
    bool m_ok = true;
};

void Stamp(Writer& out, const platform::FileStamp& from)
{
    out.Int(from.inode);
    out.Int(from.size);
    out.Int(from.mtimeNs);
}

// What the cached records depend on besides the feed file: this program,
// the Qt it runs on (its built-in file types) and the system's file types,
// which decide each episode's kind and file name.
QString Version()
{
    static const QString version = [] {
        QString key = QStringLiteral(PODCASTS_VERSION) + u' ' + QLatin1String(qVersion());
        const QStringList folders = QStandardPaths::locateAll(
            QStandardPaths::GenericDataLocation, QStringLiteral("mime"), QStandardPaths::LocateDirectory);
        for (const QString& folder : folders) {
            for (const QString& name : {QStringLiteral("/mime.cache"), QStringLiteral("/packages")}) {
                const platform::FileStamp stamp = platform::FileStamp::Of(folder + name);
                if (stamp.exists)
                    key += QStringLiteral(" %1%2:%3:%4").arg(folder, name).arg(stamp.size).arg(stamp.mtimeNs);
            }
        }
        return key;
    }();
    return version;
}

QString TempPathFor(const QString& hostPath)
{
    // Each process and thread writes a temporary of its own, so that two
    // writers of one device never put half of each other's file in place.
    static std::atomic<unsigned> serial {0};
    return QStringLiteral("%1.%2-%3~").arg(hostPath).arg(QCoreApplication::applicationPid()).arg(++serial);
}

} // namespace

QString ParsedFeedCache::PathFor(const QString& feedPath)
{
    if (!feedPath.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        return QString();
    return feedPath.chopped(4) + QStringLiteral(".parsed");
}

QByteArray ParsedFeedCache::Encode(const Feed& feed, const platform::FileStamp& from, const QString& feedUrl)
{
    Writer out;
    out.Raw(kMagic, sizeof kMagic);
    out.Int(kFormat);
    out.Text(Version());
    Stamp(out, from);
    out.Text(feedUrl);
    for (const QString* text : {&feed.title, &feed.link, &feed.description, &feed.language, &feed.copyright,
             &feed.managingEditor, &feed.webMaster, &feed.category, &feed.docs, &feed.cloud, &feed.ttl})
        out.Text(*text);
    out.Date(feed.pubDate);
    out.Date(feed.lastBuildDate);
    out.Int(std::uint32_t(feed.items.size()));
    for (const auto& item : feed.items) {
        for (const QString* text :
            {&item->title, &item->link, &item->description, &item->content, &item->encodedContent,
                &item->author, &item->category, &item->sourceUrl, &item->sourceName, &item->enclosure.url,
                &item->enclosure.type, &item->guid, &item->localFileName, &item->fileNameSuffix})
            out.Text(*text);
        out.Date(item->date);
        out.Int(item->enclosure.length);
        out.Int(std::int32_t(item->durationSeconds));
        out.Int(std::int32_t(item->mediaKind));
        out.Int(std::uint8_t(item->downloaded ? 1 : 0));
    }
    out.Raw(kEnd, sizeof kEnd);
    return std::move(out.Bytes());
}

std::unique_ptr<Feed> ParsedFeedCache::Decode(
    QByteArrayView bytes, const platform::FileStamp& from, const QString& feedUrl, const QString& sourcePath)
{
    Reader in(bytes);
    if (!in.Raw(kMagic, sizeof kMagic) || in.Int<std::uint32_t>() != kFormat || in.Text() != Version())
        return nullptr;
    const auto inode = in.Int<std::uint64_t>();
    const auto size = in.Int<std::int64_t>();
    const auto mtimeNs = in.Int<std::int64_t>();
    if (!in.Ok() || !from.exists || inode != from.inode || size != from.size || mtimeNs != from.mtimeNs)
        return nullptr;
    // A null address and an empty one resolve the same: both leave links as
    // they are.
    if (in.Text() != feedUrl || !in.Ok())
        return nullptr;
    auto feed = std::make_unique<Feed>();
    feed->sourcePath = sourcePath;
    for (QString* text : {&feed->title, &feed->link, &feed->description, &feed->language, &feed->copyright,
             &feed->managingEditor, &feed->webMaster, &feed->category, &feed->docs, &feed->cloud, &feed->ttl})
        *text = in.Text();
    feed->pubDate = in.Date();
    feed->lastBuildDate = in.Date();
    const auto count = in.Int<std::uint32_t>();
    if (!in.Ok() || count > in.Left() / kMinItemBytes)
        return nullptr;
    feed->items.reserve(count);
    for (std::uint32_t i = 0; i < count && in.Ok(); ++i) {
        auto item = std::make_unique<FeedItem>();
        for (QString* text :
            {&item->title, &item->link, &item->description, &item->content, &item->encodedContent,
                &item->author, &item->category, &item->sourceUrl, &item->sourceName, &item->enclosure.url,
                &item->enclosure.type, &item->guid, &item->localFileName, &item->fileNameSuffix})
            *text = in.Text();
        item->date = in.Date();
        item->enclosure.length = in.Int<std::int32_t>();
        item->durationSeconds = in.Int<std::int32_t>();
        item->mediaKind = in.Int<std::int32_t>();
        const auto downloaded = in.Int<std::uint8_t>();
        if (downloaded > 1)
            in.Fail();
        item->downloaded = downloaded == 1;
        feed->items.push_back(std::move(item));
    }
    if (!in.Raw(kEnd, sizeof kEnd) || in.Left() != 0)
        return nullptr;
    return feed;
}

std::unique_ptr<Feed> ParsedFeedCache::Read(const QString& feedPath, const QString& feedUrl)
{
    const QString cachePath = PathFor(feedPath);
    if (cachePath.isEmpty())
        return nullptr;
    const platform::FileStamp stamp = platform::FileStamp::Of(platform::Device::ToHostPath(feedPath));
    if (!stamp.exists)
        return nullptr;
    QFile file(platform::Device::ToHostPath(cachePath));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // Read, not mapped: a file cut short by someone else while mapped would
    // end the program instead of failing the read.
    const QByteArray bytes = file.readAll();
    return Decode(bytes, stamp, feedUrl, feedPath);
}

bool ParsedFeedCache::Write(
    const QString& feedPath, const QString& feedUrl, const Feed& feed, const platform::FileStamp& parsedFrom)
{
    const QString cachePath = PathFor(feedPath);
    if (cachePath.isEmpty() || !parsedFrom.exists)
        return false;
    // Replaced while it was parsed: what was parsed is not what is there.
    if (platform::FileStamp::Of(platform::Device::ToHostPath(feedPath)) != parsedFrom)
        return false;
    const QByteArray bytes = Encode(feed, parsedFrom, feedUrl);
    const QString target = platform::Device::ToHostPath(cachePath);
    const QString temp = TempPathFor(target);
    // Not synced: a cache lost to a crash is only parsed again, and syncing
    // one file per changed feed would slow every update.
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = out.write(bytes) == bytes.size() && out.flush();
    out.close();
    if (!written
        || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

std::unique_ptr<Feed> ParsedFeedCache::Load(const QString& feedPath, const QString& feedUrl)
{
    if (auto feed = Read(feedPath, feedUrl))
        return feed;
    const platform::FileStamp before = platform::FileStamp::Of(platform::Device::ToHostPath(feedPath));
    auto feed = ParseFeedFile(feedPath, nullptr, feedUrl);
    if (feed) {
        DistinguishSameTitleEpisodes(*feed);
        Write(feedPath, feedUrl, *feed, before);
    }
    return feed;
}

bool ParsedFeedCache::ReplaceCachedFeed(
    const QString& downloaded, const QString& feedPath, const QString& feedUrl, Feed& feed)
{
    // A rename keeps the file's inode, size and time: the stamp of the
    // download is the stamp of the cached file after it.
    const platform::FileStamp parsedFrom = platform::FileStamp::Of(platform::Device::ToHostPath(downloaded));
    if (!platform::FileSystem::ReplaceFile(downloaded, feedPath))
        return false;
    DistinguishSameTitleEpisodes(feed);
    Write(feedPath, feedUrl, feed, parsedFrom);
    return true;
}

void ParsedFeedCache::Remove(const QString& feedPath)
{
    const QString cachePath = PathFor(feedPath);
    if (!cachePath.isEmpty())
        QFile::remove(platform::Device::ToHostPath(cachePath));
}
