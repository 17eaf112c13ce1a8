// SPDX-License-Identifier: MIT
#include "subscriptions/ParsedFeedCache.h"

#include "episodes/ChannelEpisodes.h"
#include "episodes/EpisodeFiles.h"
#include "episodes/EpisodeStateStore.h"
#include "feeds/FeedParser.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "library/MediaLibrary.h"
#include "platform/FileSystem.h"
#include "platform/MediaType.h"
#include "settings/CSettings.h"
#include "subscriptions/ChannelEdit.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/SubscriptionStore.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <bit>

namespace {

using platform::FileStamp;
using platform::FileSystem;

// The parser and the cache must be given the same address. The parser resolves relative enclosures
// against it, so one.mp3 becomes a file beside feed.xml, and the cache is only valid for that
// address.
const QString kUrl = QStringLiteral("http://127.0.0.1/shows/feed.xml");

// QString's == takes null and empty as equal, so the second check is what catches a codec that
// turns one into the other. Both are non-fatal, so one run reports every field that differs.
void ExpectSameText(const QString& parsed, const QString& cached, const char* field)
{
    EXPECT_EQ(parsed, cached) << field;
    EXPECT_EQ(parsed.isNull(), cached.isNull()) << field << " null";
}

// The status is compared apart from the day value, because a date that is not valid still carries
// days, and both must survive the cache.
void ExpectSameDate(const DateTime& parsed, const DateTime& cached, const char* field)
{
    // Bits, not values: a NaN or a negative zero must come back as it went.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(parsed.days), std::bit_cast<std::uint64_t>(cached.days)) << field;
    EXPECT_EQ(parsed.status, cached.status) << field;
}

// The fields are listed by hand. One added to Feed or FeedItem goes unchecked until it is added
// here and given a value in the round-trip test below.
void ExpectSameFeed(const Feed& parsed, const Feed& cached)
{
// Turns the member name into the label of the failure message. It is undefined and defined again
// for the items because there the two sides are a and b.
#define SAME(field) ExpectSameText(parsed.field, cached.field, #field)
    SAME(sourcePath);
    SAME(title);
    SAME(link);
    SAME(description);
    SAME(language);
    SAME(copyright);
    SAME(managingEditor);
    SAME(webMaster);
    SAME(category);
    SAME(docs);
    SAME(cloud);
    SAME(ttl);
#undef SAME
    ExpectSameDate(parsed.pubDate, cached.pubDate, "pubDate");
    ExpectSameDate(parsed.lastBuildDate, cached.lastBuildDate, "lastBuildDate");
    // Stops before the loop indexes both vectors with one counter. A fatal check in a helper only
    // leaves the helper; the calling test goes on.
    ASSERT_EQ(parsed.items.size(), cached.items.size());
    for (std::size_t i = 0; i < parsed.items.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "item " << i);
        const FeedItem& a = *parsed.items[i];
        const FeedItem& b = *cached.items[i];
#define SAME(field) ExpectSameText(a.field, b.field, #field)
        SAME(title);
        SAME(link);
        SAME(description);
        SAME(content);
        SAME(encodedContent);
        SAME(author);
        SAME(category);
        SAME(sourceUrl);
        SAME(sourceName);
        // The macro puts the argument after the dot, so a nested member works too and is labelled
        // "enclosure.url".
        SAME(enclosure.url);
        SAME(enclosure.type);
        SAME(guid);
        SAME(localFileName);
        SAME(fileNameSuffix);
#undef SAME
        ExpectSameDate(a.date, b.date, "date");
        EXPECT_EQ(a.enclosure.length, b.enclosure.length);
        EXPECT_EQ(a.durationSeconds, b.durationSeconds);
        EXPECT_EQ(a.mediaKind, b.mediaKind);
        EXPECT_EQ(a.downloaded, b.downloaded);
    }
}

/// Every feed the parser is tested on: ours and those of other projects.
QStringList FeedFixtures()
{
    QStringList files;
    // Goes through subfolders as well. An empty pattern list takes every file, and a folder that
    // does not exist adds nothing and raises no error.
    const auto add = [&files](const QString& folder, const QStringList& patterns) {
        QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    };
    add(QStringLiteral(TEST_DATA_DIR "/feeds"), {});
    const QString peers = QStringLiteral(PEER_DATA_DIR);
    add(peers + QStringLiteral("/podcastparser/tests/data"), {QStringLiteral("*.rss")});
    add(peers + QStringLiteral("/newsboat/test/data"), {QStringLiteral("*.xml"), QStringLiteral("*.atom")});
    add(peers + QStringLiteral("/feedparser/tests"), {QStringLiteral("*.xml")});
    // QDirIterator promises no order; sorting makes every run go through the files in the same
    // one.
    files.sort();
    return files;
}

// Holds one device with one feed file and the path of its cache. Paths are device paths
// throughout; only FileStamp::Of and the Qt file classes need them turned into host paths with
// device.Host.
class ParsedFeedCacheTest : public testing::Test {
protected:
    // The settings must be loaded before they are asked for the feed folder. A fatal failure here
    // keeps GoogleTest from running the test body.
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        // The cache path is derived from the feed path, so the two move together; no test spells
        // the cache's name from scratch here.
        feedPath = FeedCachePath(session.Settings().GetXmlPath(), QStringLiteral("Show"));
        cachePath = ParsedFeedCache::PathFor(feedPath);
    }
    void WriteFeed(const QByteArray& xml) const
    {
        // Through a rename, as every cached feed is put in place.
        device.WriteFile(feedPath + QStringLiteral(".new"), xml);
        // The rename gives the feed path another file with its own inode, so the stamp can differ
        // even when size and time happen to agree.
        ASSERT_TRUE(FileSystem::ReplaceFile(feedPath + QStringLiteral(".new"), feedPath));
    }
    FileStamp FeedStamp() const { return FileStamp::Of(device.Host(feedPath)); }
    // A cache that cannot be read and an empty one both come back as no bytes; tests that need the
    // difference ask FileSystem::Exists.
    QByteArray Cache() const { return FileSystem::ReadAll(cachePath).value_or(QByteArray()); }

    // Declared before the session, which is built from it. Members are destroyed in reverse order,
    // so the session is gone before its device is.
    TempDevice device;
    TestSession session {device};
    QString feedPath;
    QString cachePath;
};

// Item 0 has media but no date, item 1 a date that cannot be parsed and no media, item 2 repeats
// the title and media of item 0. "Two", "About" and "First" occur once each, and the tests count
// on that: replacing "Two" by "Owt" changes one title and leaves the size alone.
const QByteArray kEpisodes
    = "<rss version=\"2.0\"><channel><title>Show</title><description>About</description>"
      "<pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate>"
      "<item><title>One \xc3\xa9\xe2\x82\xac</title><guid>g1</guid><description>First</description>"
      "<enclosure url=\"one.mp3\" type=\"audio/mpeg\" length=\"12\"/></item>"
      "<item><title>Two</title><guid>g2</guid><pubDate>garbage</pubDate></item>"
      // The same title and media as the first: its file name must differ.
      "<item><title>One \xc3\xa9\xe2\x82\xac</title><guid>g3</guid><pubDate>Tue, 02 Jan 2024 10:00:00 "
      "GMT</pubDate>"
      "<enclosure url=\"one.mp3\" type=\"audio/mpeg\" length=\"12\"/></item>"
      "</channel></rss>";

} // namespace

// Compares three results per file: a direct parse, the first Load, which has to parse and writes
// the cache, and a Read, which takes the cache or nothing. Comparing only the last two would miss
// an error they share.
TEST_F(ParsedFeedCacheTest, EveryFixtureReadsBackFromItsCacheFieldForField)
{
    const QStringList fixtures = FeedFixtures();
    int cached = 0;
    for (const QString& fixture : fixtures) {
        SCOPED_TRACE(fixture.toStdString());
        QFile in(fixture);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        WriteFeed(in.readAll());
        // All files take turns at the same feed path, so the cache of the one before is removed
        // first. The result is ignored because there may be none to remove.
        FileSystem::DeleteFile(cachePath);
        // Done by hand, without the cache, as the reference the other two are held against.
        const std::unique_ptr<Feed> parsed = ParseFeedFile(feedPath, nullptr, kUrl);
        if (parsed)
            DistinguishSameTitleEpisodes(*parsed); // as every channel adopts a feed
        const std::unique_ptr<Feed> first = ParsedFeedCache::Load(feedPath, kUrl);
        // The cache must not change what counts as a feed. The pointers are turned into bool
        // because their own conversion is explicit.
        ASSERT_EQ(bool(parsed), bool(first));
        const std::unique_ptr<Feed> again = ParsedFeedCache::Read(feedPath, kUrl);
        if (!parsed) {
            EXPECT_FALSE(again);
            EXPECT_FALSE(FileSystem::Exists(cachePath)) << "no cache for what does not parse";
            continue;
        }
        // Read never parses in its own right here: a null result at this point means that Load
        // wrote no cache or that Read refused it.
        ASSERT_TRUE(again) << "the first parse keeps its cache";
        ExpectSameFeed(*parsed, *first);
        ExpectSameFeed(*parsed, *again);
        // Counts only files that parsed and were read back, so files that fail to parse do not
        // help to reach the minimum below.
        ++cached;
    }
    // The peers' files are part of the test: without them it proves little.
    EXPECT_GT(cached, 100) << "of " << fixtures.size() << " fixtures";
}

// Calls Encode and Decode directly, with no file involved, so it can use values a parse would not
// produce.
TEST_F(ParsedFeedCacheTest, EveryFieldOfTheRecordsRoundTripsIncludingWhatTheParserLeavesAlone)
{
    // Values no feed gives, so that a field the codec skips or swaps shows.
    Feed feed;
    feed.sourcePath = feedPath;
    // One counter runs through all texts, so no two are alike and a swap shows. The feed takes 1
    // to 11, item 0 takes 12 to 25, item 1 takes 26 to 39.
    int n = 0;
    // The second character added to each text lies beyond 16 bits: a pair of code units in
    // QString, four bytes in UTF-8. A length counted in the wrong unit would show.
    for (QString* text : {&feed.title, &feed.link, &feed.description, &feed.language, &feed.copyright,
             &feed.managingEditor, &feed.webMaster, &feed.category, &feed.docs, &feed.cloud, &feed.ttl})
        *text = QStringLiteral("feed %1 \u00e9\U0001F600").arg(++n);
    // Set after the loop, which would otherwise overwrite it; the same goes for docs on the next
    // line.
    feed.ttl = QString(); // null stays null
    feed.docs = QStringLiteral(""); // empty stays empty
    feed.pubDate = DateTime {45000.25, DateTimeStatus::Valid};
    // Negative zero equals zero by value, so only the bit comparison in ExpectSameDate can see the
    // sign get lost.
    feed.lastBuildDate = DateTime {-0.0, DateTimeStatus::Invalid};
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_unique<FeedItem>();
        for (QString* text :
            {&item->title, &item->link, &item->description, &item->content, &item->encodedContent,
                &item->author, &item->category, &item->sourceUrl, &item->sourceName, &item->enclosure.url,
                &item->enclosure.type, &item->guid, &item->localFileName, &item->fileNameSuffix})
            *text = QStringLiteral("item %1 field %2").arg(i).arg(++n);
        // Item 1 gets the null date; the others get 1.5 and 3.5, whose fractions would vanish if
        // days were stored as whole numbers.
        item->date = i == 1 ? DateTime::Null() : DateTime {1.5 + i, DateTimeStatus::Valid};
        // Gives 0, 1000 and -7, so a length stored without its sign would fail.
        item->enclosure.length = i == 2 ? -7 : 1000 * i;
        // Gives -1, 0 and 1, again covering both signs.
        item->durationSeconds = i - 1;
        item->mediaKind = i;
        item->downloaded = i == 2;
        feed.items.push_back(std::move(item));
    }
    // An invented stamp. Decode only compares it with the one Encode stored, so no file has to
    // match it.
    const FileStamp stamp {true, 42, 1234, 5678};
    const auto back
        = ParsedFeedCache::Decode(ParsedFeedCache::Encode(feed, stamp, kUrl), stamp, kUrl, feedPath);
    ASSERT_TRUE(back);
    ExpectSameFeed(feed, *back);
}

// Goes through the ways a cache can stop matching: another address, a replaced feed, a feed
// rewritten in place, and no feed at all. Read must refuse each time, while Load parses again
// where there is something to parse.
TEST_F(ParsedFeedCacheTest, ACacheIsTrustedOnlyForTheFileAndAddressItWasMadeFrom)
{
    WriteFeed(kEpisodes);
    ASSERT_TRUE(ParsedFeedCache::Load(feedPath, kUrl));
    ASSERT_TRUE(ParsedFeedCache::Read(feedPath, kUrl));
    // Relative enclosures resolve against the address: another one is
    // another feed.
    EXPECT_FALSE(ParsedFeedCache::Read(feedPath, QStringLiteral("http://127.0.0.1/other/feed.xml")));
    EXPECT_FALSE(ParsedFeedCache::Read(feedPath, QString()));

    // A new feed of the same size put in place (new inode and time), or the
    // same file rewritten where it is (same inode, new time): either way the
    // cache describes something else.
    const QByteArray oneChanged = QByteArray(kEpisodes).replace("Two", "Owt");
    WriteFeed(oneChanged);
    EXPECT_FALSE(ParsedFeedCache::Read(feedPath, kUrl));
    // Load finds the cache stale, parses the new file and writes a new cache; the Read below
    // succeeds only because of that.
    const auto reparsed = ParsedFeedCache::Load(feedPath, kUrl);
    ASSERT_TRUE(reparsed);
    EXPECT_EQ(reparsed->items[1]->title, QStringLiteral("Owt"));
    const auto kept = ParsedFeedCache::Read(feedPath, kUrl);
    ASSERT_TRUE(kept) << "the new parse replaced the stale cache";
    EXPECT_EQ(kept->items[1]->title, QStringLiteral("Owt"));

    {
        QFile inPlace(device.Host(feedPath));
        // ReadWrite does not cut the file or make a new one, so the inode stays. The old text has
        // the same length and covers the present one to the last byte.
        ASSERT_TRUE(inPlace.open(QIODevice::ReadWrite));
        inPlace.write(kEpisodes);
        // Must come before the time is set: bytes still in the buffer would be written afterwards
        // and set the time back to now.
        inPlace.flush();
        // Five seconds ahead, so the new time differs from the old one even where the file system
        // keeps coarse times or the test runs fast.
        ASSERT_TRUE(
            inPlace.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        inPlace.close();
    }
    EXPECT_FALSE(ParsedFeedCache::Read(feedPath, kUrl));
    EXPECT_EQ(ParsedFeedCache::Load(feedPath, kUrl)->items[1]->title, QStringLiteral("Two"));

    // Without its feed file a cache is nothing.
    ASSERT_TRUE(FileSystem::DeleteFile(feedPath));
    EXPECT_FALSE(ParsedFeedCache::Read(feedPath, kUrl));
    EXPECT_FALSE(ParsedFeedCache::Load(feedPath, kUrl));
}

TEST_F(ParsedFeedCacheTest, AStampThatChangesDuringTheParseWritesNoCache)
{
    WriteFeed(kEpisodes);
    // Taken before the parse, as a caller of Write has to do. A stamp taken afterwards could
    // describe a file that the parse never saw.
    const FileStamp before = FeedStamp();
    const auto parsed = ParseFeedFile(feedPath, nullptr, kUrl);
    ASSERT_TRUE(parsed);
    WriteFeed(QByteArray(kEpisodes).replace("Two", "Owt"));
    // Write compares the stamp it is given with the file as it is now, and on a difference leaves
    // nothing behind.
    EXPECT_FALSE(ParsedFeedCache::Write(feedPath, kUrl, *parsed, before));
    EXPECT_FALSE(FileSystem::Exists(cachePath));
    // The same old parse is accepted with the present stamp. Write therefore checks the stamp and
    // not the content; that the two belong together is up to the caller.
    EXPECT_TRUE(ParsedFeedCache::Write(feedPath, kUrl, *parsed, FeedStamp()));
}

// Each case changes one thing in a good encoding and expects a null feed. Offsets such as 1, 8 and
// 16 are tied to the present layout and must be revised when the format changes.
TEST_F(ParsedFeedCacheTest, EveryCutAndEveryDamagedHeaderOrLengthIsRefused)
{
    WriteFeed(kEpisodes);
    const auto parsed = ParseFeedFile(feedPath, nullptr, kUrl);
    ASSERT_TRUE(parsed);
    const FileStamp stamp = FeedStamp();
    const QByteArray whole = ParsedFeedCache::Encode(*parsed, stamp, kUrl);
    // The untouched bytes must decode, or all the refusals below would pass for the wrong reason.
    ASSERT_TRUE(ParsedFeedCache::Decode(whole, stamp, kUrl, feedPath));

    // Tries every length from 0 to one byte short, so the data ends once inside or after each
    // field. Decode must notice it wherever it happens.
    for (qsizetype cut = 0; cut < whole.size(); ++cut)
        EXPECT_FALSE(ParsedFeedCache::Decode(whole.left(cut), stamp, kUrl, feedPath)) << "cut at " << cut;
    EXPECT_FALSE(ParsedFeedCache::Decode(whole + "x", stamp, kUrl, feedPath)) << "trailing bytes";

    // Overwrites as many bytes as it is given, so the total length and everything after the patch
    // stay where they were.
    const auto patched = [&](qsizetype at, const QByteArray& with) {
        QByteArray bytes = whole;
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    // Finds the length field of a stored string, which is the four bytes before its text. The text
    // must be the start of the string, and the first match counts. The check also catches a text
    // that is not found, where indexOf gives -1.
    const auto lengthBefore = [&](const QByteArray& text) {
        const qsizetype at = whole.indexOf(text);
        EXPECT_GT(at, 4) << text.constData();
        return at - 4;
    };
    // Lowest byte first, as the format stores numbers: le32(6) gives 06 00 00 00.
    const auto le32 = [](std::uint32_t v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (8 * i)) & 0xff);
        return b;
    };
    // The item count is the four bytes before the first item's title length.
    const qsizetype firstItem = lengthBefore(QByteArrayLiteral("One \xc3\xa9"));
    struct Damage {
        const char* what;
        QByteArray bytes;
    };
    // "First" has five bytes, so a length of 6 takes one byte of the next field and shifts all
    // that follows. The feed has three items, hence the counts 4 and 2. The huge values must be
    // refused by comparing them with the bytes that are left, before any memory is set aside for
    // them.
    const Damage damages[] = {
        {"magic", patched(1, "Q")},
        {"format version", patched(8, le32(2))},
        {"program version", patched(16, "~")},
        {"a string longer than the file", patched(lengthBefore("About"), le32(0x7ffffff0))},
        {"a string one byte too long", patched(lengthBefore("First"), le32(6))},
        {"an item count no file this size holds", patched(firstItem - 4, le32(0x7fffffff))},
        {"one item more than there are", patched(firstItem - 4, le32(4))},
        {"one item fewer", patched(firstItem - 4, le32(2))},
        {"the end mark", patched(whole.size() - 2, "X")},
    };
    for (const Damage& d : damages) {
        // Makes sure the patch changed something. Were the stored number already 2, the bytes
        // would be intact and decode, and the failure would point at the wrong place.
        ASSERT_NE(d.bytes, whole) << d.what;
        EXPECT_FALSE(ParsedFeedCache::Decode(d.bytes, stamp, kUrl, feedPath)) << d.what;
    }
    // Four copies that each differ from the real stamp in one member, so every member has to be
    // part of the comparison.
    FileStamp inode = stamp, size = stamp, mtime = stamp, missing = stamp;
    inode.inode ^= 1;
    size.size += 1;
    mtime.mtimeNs += 1;
    missing.exists = false;
    for (const FileStamp& other : {inode, size, mtime, missing})
        EXPECT_FALSE(ParsedFeedCache::Decode(whole, other, kUrl, feedPath))
            << other.inode << " " << other.size << " " << other.mtimeNs << " " << other.exists;
}

TEST_F(ParsedFeedCacheTest, ADamagedCacheFileIsParsedAroundAndRewritten)
{
    WriteFeed(kEpisodes);
    ASSERT_TRUE(ParsedFeedCache::Load(feedPath, kUrl));
    const QByteArray good = Cache();
    // Nothing at all, a cut in the middle, and bytes that match no header: each has to lead to a
    // parse, not to a failed load.
    for (const QByteArray& bad : {QByteArray(), good.left(good.size() / 2), QByteArray(64, '\xff')}) {
        ASSERT_TRUE(FileSystem::WriteAtomically(cachePath, bad));
        const auto feed = ParsedFeedCache::Load(feedPath, kUrl);
        ASSERT_TRUE(feed);
        EXPECT_EQ(feed->items.size(), 3u);
        // Equal to the byte, because feed, stamp and address have not changed and encoding them
        // again gives the same result.
        EXPECT_EQ(Cache(), good);
    }
    // A folder where the cache would go: parsed every time, nothing breaks.
    ASSERT_TRUE(FileSystem::DeleteFile(cachePath));
    // A folder at that path makes writing the cache fail, and Load must still return the feed it
    // parsed.
    device.MakeFolder(cachePath);
    EXPECT_TRUE(ParsedFeedCache::Load(feedPath, kUrl));
    EXPECT_TRUE(FileSystem::IsFolder(cachePath));
    // Names ending in ~ are the temporaries of cache writes. Hidden files are included so that
    // none is overlooked.
    EXPECT_TRUE(QDir(device.Host(session.Settings().GetXmlPath()))
                    .entryList({QStringLiteral("*~")}, QDir::Files | QDir::Hidden)
                    .isEmpty())
        << "no temporary left behind";
}

TEST_F(ParsedFeedCacheTest, ReplacingTheCachedFeedKeepsThePreviousCacheOnlyWhenTheRenameFails)
{
    WriteFeed(kEpisodes);
    ASSERT_TRUE(ParsedFeedCache::Load(feedPath, kUrl));
    const QString download = feedPath + QStringLiteral(".download");
    const QByteArray next = QByteArray(kEpisodes).replace("Two", "Three");
    device.WriteFile(download, next);
    // Parsed from the download path, before the file is moved. ReplaceCachedFeed stores this
    // parse, so the feed need not be parsed a second time at its final place.
    const auto feed = ParseFeedFile(download, nullptr, kUrl);
    ASSERT_TRUE(feed);
    ASSERT_TRUE(ParsedFeedCache::ReplaceCachedFeed(download, feedPath, kUrl, *feed));
    EXPECT_FALSE(FileSystem::Exists(download));
    const auto cached = ParsedFeedCache::Read(feedPath, kUrl);
    ASSERT_TRUE(cached) << "the update keeps the parse it made";
    EXPECT_EQ(cached->items[1]->title, QStringLiteral("Three"));
    // The cached feed must name the place it is read from, not the download file, which is gone by
    // now.
    EXPECT_EQ(cached->sourcePath, feedPath);

    // Nothing to put in place: the old file and its cache stay as they are.
    EXPECT_FALSE(ParsedFeedCache::ReplaceCachedFeed(download, feedPath, kUrl, *feed));
    ASSERT_TRUE(ParsedFeedCache::Read(feedPath, kUrl));
}

// Adds the subscription store to the same device and session, for tests that reach the cache
// through channels instead of calling it directly.
class ParsedFeedCacheStoreTest : public ParsedFeedCacheTest {
protected:
    // The title goes into the address as well, so channels made with different titles never share
    // one. All of them get the same three episodes.
    Channel* Subscribe(const QString& title)
    {
        return session.AddChannel(
            title, QStringLiteral("http://127.0.0.1/%1/feed.xml").arg(title), kEpisodes);
    }
    // Looks for the cache by the feed's file name without extension, such as "Show", and so also
    // works for a name no channel uses any more.
    bool CacheOf(const QString& fileName)
    {
        return FileSystem::Exists(
            ParsedFeedCache::PathFor(FeedCachePath(session.Settings().GetXmlPath(), fileName)));
    }

    // Bound after the base class is complete, so the session it comes from already exists.
    SubscriptionStore& store = session.Subscriptions();
};

TEST_F(ParsedFeedCacheStoreTest, LoadFeedKeepsTheCacheAndGivesTheSameFeedFromIt)
{
    ASSERT_TRUE(store.LoadTree(QString()));
    Channel* channel = Subscribe(QStringLiteral("Show"));
    ASSERT_TRUE(channel);
    // What a channel held before the cache: the parse, adopted.
    Channel reference;
    ASSERT_TRUE(reference.AdoptFeed(
        ParseFeedFile(channel->CachePath(), nullptr, channel->entry->xmlUrl), Channel::InvalidMarker::Keep));
    // Makes sure the reference shows what adopting adds: two episodes with one title and one
    // medium got different file names. Without this the comparisons below could agree on feeds
    // that both lack it.
    ASSERT_NE(reference.feed->items[2]->localFileName, reference.feed->items[0]->localFileName);
    ASSERT_EQ(reference.feed->items[0]->mediaKind, MediaKindAudio);

    ASSERT_TRUE(SubscriptionStore::LoadFeed(channel));
    ASSERT_TRUE(CacheOf(QStringLiteral("Show")));
    ExpectSameFeed(*reference.feed, *channel->feed);
    // The first load had to parse and wrote the cache; this one finds it in place, and the feed
    // must not differ.
    ASSERT_TRUE(SubscriptionStore::LoadFeed(channel));
    ExpectSameFeed(*reference.feed, *channel->feed);
    // Both loads count, the one from the cache too, so whoever compares generations sees each
    // replacement of the feed.
    EXPECT_EQ(channel->feedGeneration, 2u);

    // The library lists media the user has, never the program's caches.
    device.WriteFile(session.Settings().GetMyDevicePath() + QStringLiteral("\\Show\\one.mp3"), "x");
    // Scanned while the parsed form of "Show" is on disk, so the cache had its chance to be
    // listed.
    session.Library().RefreshLibrary();
    QStringList listed;
    for (const auto& entry : session.Library().Entries())
        listed << entry->fileName;
    EXPECT_EQ(listed, QStringList {QStringLiteral("one.mp3")});
}

// The channel list's new-episode count reads the parsed form when there is
// one, and never writes one for a mere count.
TEST_F(ParsedFeedCacheStoreTest, TheNewEpisodeCountReadsTheCacheAndWritesNone)
{
    ASSERT_TRUE(store.LoadTree(QString()));
    Channel* channel = Subscribe(QStringLiteral("Show"));
    ASSERT_TRUE(channel);
    EpisodeStateStore& states = session.EpisodeStates();
    // No cache exists yet, so the three episodes come from the feed file itself, and counting them
    // must not leave a cache.
    EXPECT_EQ(NewEpisodeCount(states, channel), 3);
    EXPECT_FALSE(CacheOf(QStringLiteral("Show")));

    // A cache made from this very file that holds one episode only: a count
    // of 1 can only come from it.
    std::unique_ptr<Feed> one = ParseFeedFile(channel->CachePath(), nullptr, channel->entry->xmlUrl);
    ASSERT_TRUE(one);
    one->items.resize(1);
    // Written with the file's present stamp and the channel's address, so it passes as valid
    // although it holds one episode instead of three.
    ASSERT_TRUE(ParsedFeedCache::Write(channel->CachePath(), channel->entry->xmlUrl, *one,
        FileStamp::Of(device.Host(channel->CachePath()))));
    // No file has a size of -1, so the keys remembered from the first count no longer match and
    // the channel has to be read again.
    channel->cachedKeysSize = -1;
    EXPECT_EQ(NewEpisodeCount(states, channel), 1);
    // Counting must not load the feed into the channel either.
    EXPECT_FALSE(channel->feed);
}

TEST_F(ParsedFeedCacheStoreTest, TheCacheGoesWithItsChannelAndWithTheOldNameOrAddress)
{
    ASSERT_TRUE(store.LoadTree(QString()));
    for (const char* title : {"Kept", "Renamed", "Moved", "Deleted"}) {
        Channel* channel = Subscribe(QString::fromLatin1(title));
        // The pointer is tested first, so LoadFeed is not reached when subscribing failed.
        ASSERT_TRUE(channel && SubscriptionStore::LoadFeed(channel)) << title;
        ASSERT_TRUE(CacheOf(QString::fromLatin1(title))) << title;
    }
    ASSERT_TRUE(store.SaveTree());
    const ChannelIndex& index = store.Index();

    // The tree is saved before the check, so the test covers deletion together with the save that
    // follows it.
    ASSERT_TRUE(store.DeleteChannel(index.FindChannelByTitle(QStringLiteral("Deleted"))));
    ASSERT_TRUE(store.SaveTree());
    EXPECT_FALSE(CacheOf(QStringLiteral("Deleted")));

    Channel* renamed = index.FindChannelByTitle(QStringLiteral("Renamed"));
    // Changes the title only; the null string in the address's place leaves the address as it was.
    // The move further down does the reverse.
    ASSERT_EQ(
        ChannelEdit::Apply(store, session.Settings(), renamed, QStringLiteral("New Name"), QString()).outcome,
        ChannelEditResult::Outcome::Changed);
    EXPECT_FALSE(CacheOf(QStringLiteral("Renamed")));
    // Drops the feed held in memory, so that the load has to go to the disk under the new name.
    renamed->feed.reset();
    ASSERT_TRUE(SubscriptionStore::LoadFeed(renamed));
    EXPECT_EQ(renamed->feed->sourcePath, renamed->CachePath());
    EXPECT_TRUE(FileSystem::Exists(ParsedFeedCache::PathFor(renamed->CachePath())));

    Channel* moved = index.FindChannelByTitle(QStringLiteral("Moved"));
    const QString otherUrl = QStringLiteral("http://127.0.0.1/elsewhere/feed.xml");
    ASSERT_EQ(ChannelEdit::Apply(store, session.Settings(), moved, QString(), otherUrl).outcome,
        ChannelEditResult::Outcome::Changed);
    EXPECT_FALSE(CacheOf(QStringLiteral("Moved")));
    moved->feed.reset();
    ASSERT_TRUE(SubscriptionStore::LoadFeed(moved));
    // The feed text still says one.mp3, and it now resolves against the new folder. A cache kept
    // from the old address would have given the old enclosure.
    EXPECT_EQ(moved->feed->items[0]->enclosure.url, QStringLiteral("http://127.0.0.1/elsewhere/one.mp3"));

    // The other three changes must not touch the cache of a channel that was left alone.
    EXPECT_TRUE(CacheOf(QStringLiteral("Kept")));
}

TEST_F(ParsedFeedCacheStoreTest, CachesOfNoSubscriptionAndKilledWritersTemporariesAreSweptAtLoad)
{
    ASSERT_TRUE(store.LoadTree(QString()));
    ASSERT_TRUE(Subscribe(QStringLiteral("Show")));
    ASSERT_TRUE(store.SaveTree());
    const QString folder = device.Host(session.Settings().GetXmlPath());
    // Makes a file of a given age by setting its time back. The flush comes first because a later
    // write would make the file new again.
    const auto make = [&](const QString& name, int ageSeconds) {
        QFile f(folder + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush();
        f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
        return f.fileName();
    };
    // Ages are an hour or nothing, well away from any limit between them. Old files go if they
    // belong to no channel or are temporaries; new ones stay in both cases, since a write may
    // still be under way.
    const QString own = make(QStringLiteral("Show.parsed"), 3600);
    const QString orphan = make(QStringLiteral("Gone.parsed"), 3600);
    const QString young = make(QStringLiteral("Young.parsed"), 0);
    const QString killed = make(QStringLiteral("Show.parsed.999-1~"), 3600);
    const QString writing = make(QStringLiteral("Show.parsed.999-2~"), 0);
    // Forgets the tree in memory, so that the next load starts afresh and sweeps the folder.
    store.Reset();
    ASSERT_TRUE(store.LoadTree(QString()));
    EXPECT_TRUE(QFile::exists(own));
    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_TRUE(QFile::exists(young));
    EXPECT_FALSE(QFile::exists(killed));
    EXPECT_TRUE(QFile::exists(writing));
}
