// SPDX-License-Identifier: MIT
// Feeds collected from other projects' test suites: every one must parse
// without a crash or a sanitizer report, and where the other project's
// expected output follows the same rules as ours, the results must agree.
#include "feeds/FeedFixture.h"
#include "feeds/FeedJson.h"
#include "feeds/FeedParser.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

QString PeerRoot() { return QStringLiteral(PEER_DATA_DIR); }

std::vector<std::string> PeerFiles(const QString& folder, const QStringList& patterns, bool recursive)
{
    std::vector<std::string> files;
    const QString root = PeerRoot() + QLatin1Char('/') + folder;
    QDirIterator it(root, patterns, QDir::Files,
        recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext())
        files.push_back(QDir(PeerRoot()).relativeFilePath(it.next()).toStdString());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> AllPeerFeeds()
{
    std::vector<std::string> all
        = PeerFiles(QStringLiteral("podcastparser/tests/data"), {QStringLiteral("*.rss")}, false);
    for (const auto& f : PeerFiles(QStringLiteral("newsboat/test/data"),
             {QStringLiteral("*.xml"), QStringLiteral("*.atom")}, false))
        all.push_back(f);
    for (const auto& f : PeerFiles(QStringLiteral("feedparser/tests"), {QStringLiteral("*.xml")}, true))
        all.push_back(f);
    return all;
}

QString PeerPath(const std::string& relative)
{
    return PeerRoot() + QLatin1Char('/') + QString::fromStdString(relative);
}

QJsonObject ReadJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name;
    for (const char c : info.param)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

} // namespace

TEST(PeerData, IsPresent)
{
    if (!QFileInfo(PeerRoot()).isDir())
        GTEST_SKIP() << "no peer data at " << PEER_DATA_DIR;
    EXPECT_GT(AllPeerFeeds().size(), 400u);
}

// Every feed, in process: the rules that hold for any parsed feed.
class PeerFeed : public ::testing::TestWithParam<std::string> { };
TEST_P(PeerFeed, ParsesIntoAConsistentFeedOrNothing)
{
    const QString path = PeerPath(GetParam());
    FeedParseFailure failure = FeedParseFailure::None;
    const std::unique_ptr<Feed> feed = ParseFeedHostFile(path, &failure);
    if (!feed) {
        EXPECT_NE(failure, FeedParseFailure::None);
        return;
    }
    EXPECT_EQ(failure, FeedParseFailure::None);
    EXPECT_EQ(feed->sourcePath, path);
    EXPECT_FALSE(feed->title.isEmpty());
    for (const auto& item : feed->items) {
        EXPECT_LE(item->description.size(), 3072);
        EXPECT_LE(item->content.size(), 3072);
    }
    EXPECT_FALSE(FeedToJson(*feed).isEmpty());
}
INSTANTIATE_TEST_SUITE_P(All, PeerFeed, ::testing::ValuesIn(AllPeerFeeds()), TestName);

#ifdef PODCASTS_CLI
// The same files through the command line: a sanitizer report or a crash
// shows as an exit code other than 0 and 1, and the printed feed is the one
// the library parses.
TEST(PeerData, EveryFeedGoesThroughParseFeed)
{
    const std::vector<std::string> files = AllPeerFeeds();
    if (files.empty())
        GTEST_SKIP() << "no peer data at " << PEER_DATA_DIR;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const auto append = [&env](const QString& name, const QString& option) {
        const QString old = env.value(name);
        env.insert(name, old.isEmpty() ? option : old + QLatin1Char(':') + option);
    };
    append(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("exitcode=86"));
    append(QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("halt_on_error=1:exitcode=87"));
    // A few at a time keeps the run short.
    constexpr size_t kParallel = 8;
    for (size_t start = 0; start < files.size(); start += kParallel) {
        std::vector<std::unique_ptr<QProcess>> running;
        for (size_t i = start; i < std::min(files.size(), start + kParallel); ++i) {
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(env);
            process->start(QStringLiteral(PODCASTS_CLI), {QStringLiteral("parse-feed"), PeerPath(files[i])});
            running.push_back(std::move(process));
        }
        for (size_t k = 0; k < running.size(); ++k) {
            const std::string& file = files[start + k];
            SCOPED_TRACE(file);
            QProcess& process = *running[k];
            ASSERT_TRUE(process.waitForFinished(60000));
            ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
            const QByteArray err = process.readAllStandardError();
            const std::unique_ptr<Feed> feed = ParseFeedHostFile(PeerPath(file));
            if (feed) {
                EXPECT_EQ(process.exitCode(), 0) << err.constData();
                EXPECT_EQ(
                    QJsonDocument::fromJson(process.readAllStandardOutput()).object(), FeedToJson(*feed));
            } else {
                EXPECT_EQ(process.exitCode(), 1) << err.constData();
                EXPECT_EQ(err.count('\n'), 1) << err.constData();
            }
        }
    }
}
#endif

// podcastparser: its expected feed title, and each episode's title and
// enclosure (URL, length, type). It reads each file as
// "file://tests/data/<file>", which is the base of the relative addresses in
// its expected output. Where its rules differ from ours on purpose, the case
// is listed here.
namespace {

enum PodcastparserDifference {
    kNone = 0,
    kReorders = 1, // orders episodes by its own rules, not by the document
    kDropsItemsWithoutMedia = 2, // an item with no enclosure and no guid is no episode to it
    kDropsUntitledItems = 4, // likewise an untitled one whose guid is no address
};

int KnownDifference(const std::string& base)
{
    if (base == "itunes_type_serial")
        return kReorders;
    if (base == "no_enclosure" || base == "no_url")
        return kDropsItemsWithoutMedia;
    if (base == "no_title_multi_enclosure")
        return kDropsUntitledItems;
    return kNone;
}

// The peer names an untitled feed after its file, where we refuse it; with
// that title put in, its episodes can be compared all the same.
QByteArray WithChannelTitle(const QString& path, const QString& title)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    const QRegularExpression open(QStringLiteral("<(channel|feed)\\b[^>]*>"));
    const QRegularExpressionMatch match = open.match(QString::fromLatin1(bytes));
    if (match.hasMatch())
        bytes.insert(match.capturedEnd(), "<title>" + title.toUtf8() + "</title>");
    return bytes;
}

} // namespace

class PodcastparserFeed : public ::testing::TestWithParam<std::string> { };
TEST_P(PodcastparserFeed, AgreesWithTheExpectedOutput)
{
    const QString path = PeerPath(GetParam());
    const QString base = QFileInfo(path).completeBaseName();
    const QString stem = QFileInfo(path).path() + QLatin1Char('/') + base;
    const QJsonObject expected = ReadJson(stem + QStringLiteral(".json"));
    ASSERT_FALSE(expected.isEmpty());
    const QString peerTitle = expected[QStringLiteral("title")].toString();
    const QString feedUrl = QStringLiteral("file://tests/data/") + QFileInfo(path).fileName();

    FeedParseFailure failure = FeedParseFailure::None;
    std::unique_ptr<Feed> feed = ParseFeedHostFile(path, &failure, feedUrl);
    if (!feed) {
        EXPECT_EQ(peerTitle, base);
        ASSERT_EQ(failure, FeedParseFailure::NoTitle);
        feed = ParseFeedText(WithChannelTitle(path, peerTitle), feedUrl);
        if (!feed) // nothing in it but a title would make it a feed
            return;
    }
    EXPECT_EQ(feed->title, peerTitle);

    const int difference = KnownDifference(base.toStdString());
    std::vector<const FeedItem*> ours;
    for (const auto& item : feed->items) {
        if (!(difference & kDropsItemsWithoutMedia) || !item->enclosure.url.isEmpty())
            ours.push_back(item.get());
    }
    if (difference & kDropsUntitledItems)
        ours.clear();
    if (difference & kReorders)
        std::reverse(ours.begin(), ours.end());
    const QJsonArray episodes = expected[QStringLiteral("episodes")].toArray();
    // A test parameter of the peer's, not a rule of the feed.
    const QJsonObject param = ReadJson(stem + QStringLiteral(".param.json"));
    if (param.contains(QStringLiteral("max_episodes")))
        ours.resize(std::min(ours.size(), size_t(param[QStringLiteral("max_episodes")].toInt())));
    ASSERT_EQ(ours.size(), size_t(episodes.size()));

    for (size_t i = 0; i < ours.size(); ++i) {
        const FeedItem& item = *ours[i];
        const QJsonObject episode = episodes[qsizetype(i)].toObject();
        SCOPED_TRACE(qPrintable(item.title));
        EXPECT_EQ(item.title, episode[QStringLiteral("title")].toString());
        // The peer lists every enclosure and media:content; ours is one of them.
        const QJsonArray theirs = episode[QStringLiteral("enclosures")].toArray();
        if (item.enclosure.url.isEmpty()) {
            EXPECT_TRUE(theirs.isEmpty());
            continue;
        }
        QJsonObject match;
        for (const auto& e : theirs) {
            if (e.toObject()[QStringLiteral("url")].toString() == item.enclosure.url)
                match = e.toObject();
        }
        ASSERT_FALSE(match.isEmpty()) << qPrintable(item.enclosure.url);
        // The peer writes -1 for no length and octet-stream for no type.
        EXPECT_EQ(item.enclosure.length, std::max(0, match[QStringLiteral("file_size")].toInt()));
        const QString type = item.enclosure.type.isEmpty() ? QStringLiteral("application/octet-stream")
                                                           : item.enclosure.type;
        EXPECT_EQ(type, match[QStringLiteral("mime_type")].toString());
    }
}
INSTANTIATE_TEST_SUITE_P(Podcastparser, PodcastparserFeed,
    ::testing::ValuesIn(
        PeerFiles(QStringLiteral("podcastparser/tests/data"), {QStringLiteral("*.rss")}, false)),
    TestName);

// newsboat: the feed title and item count its tests assert.
class NewsboatFeed : public ::testing::TestWithParam<std::string> { };
TEST_P(NewsboatFeed, AgreesWithTheExpectedTitleAndCount)
{
    const QString expectedPath = PeerPath(GetParam());
    const QJsonObject expected = ReadJson(expectedPath);
    ASSERT_FALSE(expected.isEmpty());
    const QString feedName = QFileInfo(expectedPath).fileName().chopped(5); // without ".json"
    const std::unique_ptr<Feed> feed
        = ParseFeedHostFile(PeerPath("newsboat/test/data/" + feedName.toStdString()));
    if (expected.contains(QStringLiteral("error"))) {
        EXPECT_EQ(feed, nullptr);
        return;
    }
    ASSERT_NE(feed, nullptr);
    if (expected.contains(QStringLiteral("title"))) {
        EXPECT_EQ(feed->title, expected[QStringLiteral("title")].toString());
    }
    const int count = expected.contains(QStringLiteral("items_count"))
        ? expected[QStringLiteral("items_count")].toInt()
        : int(expected[QStringLiteral("items")].toArray().size());
    EXPECT_EQ(int(feed->items.size()), count);
}
INSTANTIATE_TEST_SUITE_P(Newsboat, NewsboatFeed,
    ::testing::ValuesIn(PeerFiles(QStringLiteral("newsboat/expected"), {QStringLiteral("*.json")}, false)),
    TestName);

// feedparser: the cases whose assertion is the feed title alone. Left out on
// purpose: HTML entity names (&nbsp;, &copy; and the like are no XML
// entities, so libxml2 drops them), a base64 title (not decoded) and a title
// made of inline markup (we keep its text, not its markup).
struct TitleCase {
    const char* file;
    const char16_t* title;
};
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.file; }
class FeedparserTitle : public ::testing::TestWithParam<TitleCase> { };
TEST_P(FeedparserTitle, AgreesWithTheAssertedTitle)
{
    const std::unique_ptr<Feed> feed
        = ParseFeedHostFile(PeerPath(std::string("feedparser/tests/") + GetParam().file));
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->title, QString::fromUtf16(GetParam().title));
}
INSTANTIATE_TEST_SUITE_P(Feedparser, FeedparserTitle,
    ::testing::Values(TitleCase {"encoding/euc-kr.xml", u"\ub144"},
        TitleCase {"entities/160.xml", u"testing \u00a0 entity"},
        TitleCase {"entities/8217.xml", u"testing \u2019 entity"},
        TitleCase {"illformed/always_strip_doctype.xml", u"found"},
        TitleCase {"wellformed/atom/atom_namespace_1.xml", u"Example Atom"},
        TitleCase {"wellformed/atom/atom_namespace_2.xml", u"Example Atom"},
        TitleCase {"wellformed/atom/atom_namespace_3.xml", u"Example Atom"},
        TitleCase {"wellformed/atom/atom_namespace_4.xml", u"Example Atom"},
        TitleCase {"wellformed/atom/atom_namespace_5.xml", u"Example Atom"},
        TitleCase {"wellformed/atom/feed_title.xml", u"Example Atom"},
        TitleCase {"wellformed/atom10/atom10_namespace.xml", u"Example Atom"},
        TitleCase {"wellformed/atom10/feed_title.xml", u"Example Atom"},
        TitleCase {"wellformed/atom10/feed_title_escaped_markup.xml", u"Example <b>Atom</b>"},
        TitleCase {"wellformed/atom10/feed_title_text_plain.xml", u"Example Atom"},
        TitleCase {"wellformed/itunes/itunes_core_element_uppercase.xml", u"Example title"},
        TitleCase {"wellformed/rdf/rdf_channel_title.xml", u"Example feed"},
        TitleCase {"wellformed/rdf/rss090_channel_title.xml", u"Example title"},
        TitleCase {"wellformed/rss/channel_dc_title.xml", u"Example title"},
        TitleCase {"wellformed/rss/channel_title.xml", u"Example feed"},
        TitleCase {"wellformed/rss/channel_title_apos.xml", u"Mark's title"},
        TitleCase {"wellformed/rss/channel_title_gt.xml", u"2 > 1"},
        TitleCase {"wellformed/rss/channel_title_lt.xml", u"1 < 2"},
        // One of the two answers the peer accepts: &apos; is not among the decoded entities.
        TitleCase {"wellformed/xml/escaped_apos.xml", u"it&apos;s correct"},
        TitleCase {"wellformed/xml/empty_xmlns_uri.xml", u"empty"},
        TitleCase {"wellformed/xml/xlink_ns_no_prefix.xml", u"xlink"}));

// feedparser: the cases that assert an entry's or the feed's link or the
// first enclosure. Most of these files have no feed title, so they are read
// with one put in.
struct FeedparserLinkCase {
    const char* file;
    const char* feedLink;
    const char* itemLink;
    const char* enclosureUrl;
    const char* enclosureType;
    std::int32_t enclosureLength;
};
void PrintTo(const FeedparserLinkCase& c, std::ostream* os) { *os << c.file; }
class FeedparserLinks : public ::testing::TestWithParam<FeedparserLinkCase> { };
TEST_P(FeedparserLinks, AgreeWithTheAssertedLinksAndEnclosures)
{
    const FeedparserLinkCase& c = GetParam();
    const QString path = PeerPath(std::string("feedparser/tests/wellformed/") + c.file);
    std::unique_ptr<Feed> feed = ParseFeedHostFile(path);
    if (!feed)
        feed = ParseFeedText(WithChannelTitle(path, QStringLiteral("Untitled")));
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->link, QString::fromUtf8(c.feedLink));
    for (const auto& item : feed->items) {
        EXPECT_EQ(item->link, QString::fromUtf8(c.itemLink));
        EXPECT_EQ(item->enclosure.url, QString::fromUtf8(c.enclosureUrl));
        EXPECT_EQ(item->enclosure.type, QString::fromUtf8(c.enclosureType));
        EXPECT_EQ(item->enclosure.length, c.enclosureLength);
    }
}
INSTANTIATE_TEST_SUITE_P(Feedparser, FeedparserLinks,
    ::testing::Values(FeedparserLinkCase {"atom/entry_link_alternate_map_link.xml", "",
                          "http://www.example.com/", "", "", 0},
        FeedparserLinkCase {
            "atom/feed_link_alternate_map_link.xml", "http://www.example.com/", "", "", "", 0},
        FeedparserLinkCase {
            "atom10/entry_link_alternate_map_link.xml", "", "http://www.example.com/", "", "", 0},
        FeedparserLinkCase {
            "atom10/entry_link_alternate_map_link_2.xml", "", "http://www.example.com/", "", "", 0},
        FeedparserLinkCase {
            "atom10/entry_link_alternate_map_link_3.xml", "", "http://www.example.com/alternate", "", "", 0},
        FeedparserLinkCase {"atom10/entry_link_no_href_link_priority.xml", "",
            "http://www.example.com/alternate", "http://www.example.com/enclosure", "text/html", 0},
        FeedparserLinkCase {"atom10/entry_link_rel_enclosure_no_href.xml", "",
            "http://www.example.com/alternate", "http://www.example.com/enclosure", "text/html", 0},
        FeedparserLinkCase {"atom10/entry_link_rel_enclosure_map_enclosure_length.xml", "", "",
            "http://www.example.com/movie.mp4", "video/mpeg4", 42301},
        FeedparserLinkCase {
            "atom10/feed_link_alternate_map_link.xml", "http://www.example.com/", "", "", "", 0},
        FeedparserLinkCase {
            "atom10/feed_link_alternate_map_link_2.xml", "http://www.example.com/", "", "", "", 0},
        FeedparserLinkCase {"rss/item_enclosure_length.xml", "", "http://example.com/", "http://example.com/",
            "image/jpeg", 100000},
        // Of two images, the first.
        FeedparserLinkCase {"rss/item_enclosure_multiple.xml", "", "http://example.com/",
            "http://example.com/1", "image/jpeg", 100000},
        FeedparserLinkCase {"rss/channel_link.xml", "http://example.com/", "", "", "", 0},
        FeedparserLinkCase {"rdf/rdf_channel_link.xml", "http://example.com/", "", "", "", 0},
        FeedparserLinkCase {"rdf/rdf_item_link.xml", "", "http://example.com/1", "", "", 0}));

// Without peer data (a checkout on its own) the file lists are empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PeerFeed);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PodcastparserFeed);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(NewsboatFeed);
