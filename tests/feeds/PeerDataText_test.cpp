// SPDX-License-Identifier: MIT
// Other projects' fixtures about the characters and dates of a feed: the
// dates podcastparser expects, and the entity and encoding cases of
// feedparser whose expectation is about the text that comes out.
#include "feeds/AtomReader.h"
#include "feeds/FeedParser.h"
#include "feeds/RssReader.h"
#include "feeds/XmlNode.h"

#include "helpers/ScopedEnv.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Checks the text, links and dates that the RSS and Atom readers produce against fixtures found
// under PEER_DATA_DIR. ReadAnyFeed is the common way in: it loads the XML document, chooses the
// reader by the element it finds and returns the filled feed, or null. The date suite builds its
// list of cases from the files in a folder and takes the expected values from the JSON beside each
// one. The two feedparser suites name their files in tables, one with the expected text, the other
// asking only that a feed comes back.
QString PeerPath(const QString& relative) { return QStringLiteral(PEER_DATA_DIR "/") + relative; }

/// The feed a document holds, read even when it has no title (most of
/// feedparser's cases have none, and a feed without one is no feed for us).
std::unique_ptr<Feed> ReadAnyFeed(const QString& path)
{
    // doc owns the tree that root and the nodes found below point into, so it has to live until
    // the reader has filled the feed.
    const XmlDocument doc = ReadXmlDocument(path);
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        return nullptr;
    auto feed = std::make_unique<Feed>();
    if (xmlNode* rss = FindElement(root, "rss"))
        ReadRssChannel(FindElement(rss, "channel"), *feed);
    else if (xmlNode* atom = FindElement(root, "feed"))
        ReadAtomFeed(atom, *feed);
    else
        return nullptr;
    return feed;
}

// Runs while gtest registers the tests, before any of them starts. A missing folder gives an empty
// list. The names are sorted because directory order varies between file systems. completeBaseName
// drops only the last suffix, so a.b.rss gives a.b and the test can add .json or .rss again.
std::vector<std::string> PodcastparserFeeds()
{
    std::vector<std::string> files;
    QDirIterator it(
        PeerPath(QStringLiteral("podcastparser/tests/data")), {QStringLiteral("*.rss")}, QDir::Files);
    while (it.hasNext())
        files.push_back(QFileInfo(it.next()).completeBaseName().toStdString());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// podcastparser's "published" is the UTC instant in seconds; ours is the
// device clock, here UTC.
class PodcastparserDates : public ::testing::TestWithParam<std::string> { };
TEST_P(PodcastparserDates, AgreeWithTheExpectedPublishedTimes)
{
    const QString stem
        = PeerPath(QStringLiteral("podcastparser/tests/data/") + QString::fromStdString(GetParam()));
    QFile json(stem + QStringLiteral(".json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonArray episodes
        = QJsonDocument::fromJson(json.readAll()).object()[QStringLiteral("episodes")].toArray();
    // Set before the feed is read and kept until the test ends; in another zone the day numbers
    // would be off from the published instants by that zone's offset.
    const ScopedClock clock(QDateTime::currentDateTimeUtc(), QTimeZone::utc());
    const std::unique_ptr<Feed> feed = ReadAnyFeed(stem + QStringLiteral(".rss"));
    ASSERT_NE(feed, nullptr);
    // The peer orders a serial show by its own rules; compare the set then.
    std::vector<qint64> ours, theirs;
    for (const auto& item : feed->items) {
        const bool dated = item->date.IsValid() && item->date.days >= 1;
        // Day 25569 is 1970-01-01 counted from 1899-12-30. For example, 25570.5 gives 1.5 * 86400
        // = 129600, noon on 1970-01-02. Rounding is needed because most seconds are not exact
        // fractions of a day in binary, and truncation could lose one.
        ours.push_back(dated ? std::llround((item->date.days - 25569.0) * 86400.0) : 0);
    }
    for (const auto& e : episodes)
        theirs.push_back(qint64(e.toObject()[QStringLiteral("published")].toDouble()));
    // Only our list is cut. With five items against three episodes the first three are compared;
    // with two against three the sizes still differ and the test fails.
    ours.resize(std::min(ours.size(), theirs.size()));
    if (GetParam() == "itunes_type_serial") {
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
    }
    EXPECT_EQ(ours, theirs);
}
INSTANTIATE_TEST_SUITE_P(
    Podcastparser, PodcastparserDates, ::testing::ValuesIn(PodcastparserFeeds()), [](const auto& info) {
        // gtest accepts only letters, digits and underscores here and refuses duplicates, so stems
        // such as a-b and a_b could not both exist. The cast matters because isalnum is undefined
        // for negative char values.
        std::string name;
        for (const char c : info.param)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

namespace {

// Selects what the test compares. A new value needs its own branch in the switch below, or the
// text stays empty.
enum class Field { Title, Link, FirstDescription };

struct TextCase {
    const char* file;
    Field field;
    const char* text; ///< UTF-8
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.file; }

} // namespace

class FeedparserText : public ::testing::TestWithParam<TextCase> { };
TEST_P(FeedparserText, ReadsAsTheExpectLineSays)
{
    const TextCase& c = GetParam();
    const std::unique_ptr<Feed> feed
        = ReadAnyFeed(PeerPath(QStringLiteral("feedparser/tests/") + QLatin1String(c.file)));
    ASSERT_NE(feed, nullptr);
    QString text;
    switch (c.field) {
    case Field::Title:
        text = feed->title;
        break;
    case Field::Link:
        text = feed->link;
        break;
    case Field::FirstDescription:
        // Stops the test before items[0] is read from an empty vector, which would be undefined
        // behaviour.
        ASSERT_FALSE(feed->items.empty());
        text = feed->items[0]->description;
        break;
    }
    EXPECT_EQ(text, QString::fromUtf8(c.text));
}
// Non-ASCII text is spelled as UTF-8 bytes: \xc2\xa0 is U+00A0, expected from both the numeric and
// the named entity. A hex escape takes in every hex digit that follows, so a letter from a to f
// right after one would need a split literal.
INSTANTIATE_TEST_SUITE_P(Feedparser, FeedparserText,
    ::testing::Values(TextCase {"entities/160.xml", Field::Title, "testing \xc2\xa0 entity"},
        TextCase {"entities/8217.xml", Field::Title, "testing \xe2\x80\x99 entity"},
        TextCase {"entities/aacute.xml", Field::Title, "testing \xc3\xa1 entity"},
        TextCase {"entities/copy.xml", Field::Title, "testing \xc2\xa9 entity"},
        TextCase {"entities/euro.xml", Field::Title, "testing \xe2\x82\xac entity"},
        TextCase {"entities/hellip.xml", Field::Title, "testing \xe2\x80\xa6 entity"},
        TextCase {"entities/mdash.xml", Field::Title, "testing \xe2\x80\x94 entity"},
        TextCase {"entities/nbsp.xml", Field::Title, "testing \xc2\xa0 entity"},
        TextCase {"entities/attr_amp.xml", Field::Link, "http://domain/?a=1&b=2"},
        TextCase {"encoding/double-encoded-html.xml", Field::FirstDescription, "\xe2\x80\xa6"},
        TextCase {"encoding/bozo_double-encoded-html.xml", Field::FirstDescription, "\xe2\x80\xa6"},
        TextCase {"encoding/demoronize-1.xml", Field::FirstDescription, "don\xe2\x80\x99t"},
        TextCase {"encoding/euc-kr.xml", Field::Title, "\xeb\x85\x84"},
        TextCase {"encoding/euc-kr-item.xml", Field::FirstDescription, "\xeb\x85\x84"},
        TextCase {"encoding/euc-kr-attribute.xml", Field::FirstDescription, "<img alt=\"\xeb\x85\x84\" />"},
        TextCase {"encoding/http_i18n.xml", Field::Title,
            "I\xc3\xb1t\xc3\xabrn\xc3\xa2ti\xc3\xb4n\xc3\xa0liz\xc3\xa6ti\xc3\xb8n"}));

// The cases that name the encoding the peer detects: ours has no label to
// show, but each document must be read, none lost to its encoding.
class FeedparserEncoding : public ::testing::TestWithParam<const char*> { };
TEST_P(FeedparserEncoding, IsReadWhateverItsEncoding)
{
    // Asks only for a feed, not for its text, so a wrongly decoded title would still pass; the
    // table above covers decoding.
    EXPECT_NE(ReadAnyFeed(PeerPath(QStringLiteral("feedparser/tests/encoding/") + QLatin1String(GetParam()))),
        nullptr);
}
INSTANTIATE_TEST_SUITE_P(Feedparser, FeedparserEncoding,
    ::testing::Values("big5.xml", "bozo_bogus_encoding.xml", "http_application_atom_xml_gb2312_charset.xml",
        "http_application_xml_charset.xml", "http_text_xml_bogus_charset.xml",
        "http_text_xml_charset_overrides_encoding.xml", "http_text_xml_default.xml",
        "no_content_type_default.xml", "no_content_type_encoding.xml", "u16.xml", "utf-16be-bom.xml",
        "utf-16be.xml", "utf-16le-autodetect.xml", "utf-16le-bom.xml", "utf-32be-autodetect.xml",
        "utf-32be.xml", "utf-32le-bom.xml", "utf-8-bom.xml"));

// gtest reports a parameterised suite with no cases as a failure, and this one is empty when its
// folder is absent. The feedparser suites have fixed tables and need no such line.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PodcastparserDates);
