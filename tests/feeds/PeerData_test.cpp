// SPDX-License-Identifier: MIT
// Feeds collected from other projects' test suites: every one must parse
// without a crash or a sanitizer report, and where the other project's
// expected output follows the same rules as ours, the results must agree.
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

// podcastparser: its expected title, episode count and enclosure URLs.
// Where its rules differ from ours on purpose, the case is listed here.
namespace {

enum PodcastparserDifference {
    kNone = 0,
    kReorders = 1, // orders episodes by its own rules, not by the document
    kReadsMediaContent = 2 // takes media:content elements as enclosures
};

int KnownDifference(const std::string& base)
{
    if (base == "itunes_type_serial")
        return kReorders;
    if (base == "mediarss")
        return kReadsMediaContent;
    return kNone;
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

    FeedParseFailure failure = FeedParseFailure::None;
    const std::unique_ptr<Feed> feed = ParseFeedHostFile(path, &failure);
    if (!feed) {
        // The peer names an untitled feed after its file; such a feed is no
        // usable feed for us.
        EXPECT_EQ(peerTitle, base);
        EXPECT_EQ(failure, FeedParseFailure::NoTitle);
        return;
    }
    EXPECT_EQ(feed->title, peerTitle);

    const QJsonArray episodes = expected[QStringLiteral("episodes")].toArray();
    size_t count = feed->items.size();
    // A test parameter of the peer's, not a rule of the feed.
    const QJsonObject param = ReadJson(stem + QStringLiteral(".param.json"));
    if (param.contains(QStringLiteral("max_episodes")))
        count = std::min(count, size_t(param[QStringLiteral("max_episodes")].toInt()));
    ASSERT_EQ(count, size_t(episodes.size()));

    const int difference = KnownDifference(base.toStdString());
    for (size_t i = 0; i < count; ++i) {
        const QString ours = feed->items[i]->enclosure.url;
        QStringList theirs;
        for (const auto& e : episodes[qsizetype(i)].toObject()[QStringLiteral("enclosures")].toArray())
            theirs << e.toObject()[QStringLiteral("url")].toString();
        if (difference & kReadsMediaContent) {
            EXPECT_TRUE(ours.isEmpty());
            EXPECT_FALSE(theirs.isEmpty());
        } else if (difference & kReorders) {
            EXPECT_EQ(count, 2u);
            QStringList other;
            for (const auto& e :
                episodes[qsizetype(count - 1 - i)].toObject()[QStringLiteral("enclosures")].toArray())
                other << e.toObject()[QStringLiteral("url")].toString();
            EXPECT_TRUE(other.contains(ours)) << qPrintable(ours);
        } else if (ours.isEmpty()) {
            EXPECT_TRUE(theirs.isEmpty()) << qPrintable(theirs.join(u' '));
        } else {
            // The peer lists media:content duplicates beside the enclosure.
            EXPECT_TRUE(theirs.contains(ours))
                << qPrintable(ours) << " not in " << qPrintable(theirs.join(u' '));
        }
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
// made of inline markup (its first child is an element, so the feed has no
// title and is discarded).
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

// Without peer data (a checkout on its own) the file lists are empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PeerFeed);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PodcastparserFeed);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(NewsboatFeed);
