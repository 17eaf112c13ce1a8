// SPDX-License-Identifier: MIT
// Large feeds shaped like the ones people subscribe to: every episode keeps
// its media, its title and its date.
#include "feeds/FeedFixture.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds two feeds of 1200 episodes in memory, one RSS and one Atom, parses them and checks that
// each episode comes back with its title, media address, media type and date. The generators pick
// a markup shape from the loop index, so the eight RSS shapes come up 150 times each and the four
// Atom shapes 300 times each. They append the markup and the expected values in the same turn,
// which makes the index the only link between a parsed item and its expectation.
// ExpectEveryEpisodeKept relies on that order and passes kFeedUrl to the parser as the base for
// relative addresses.
constexpr int kEpisodes = 1200;
const QString kFeedUrl = QStringLiteral("https://feeds.example.net/shows/indie/feed.xml");

// Holds what the parser must deliver, not what the markup says: the address is absolute and
// trimmed even where the feed writes it relative or padded.
struct Episode {
    QString title;
    QString url;
    QString type;
};

// Both lists run parallel to the items in the xml. An empty dates list switches off the exact date
// comparison, leaving only the check that days increase.
struct Generated {
    QByteArray xml;
    std::vector<Episode> episodes;
    std::vector<QString> dates; ///< RSS only: the pubDate texts
};

QByteArray Utf8(const QString& text) { return text.toUtf8(); }

// Takes day names from a fixed table and month names from the C locale, so the text stays English
// on any machine. For example, 31 gives "Thu, 01 Feb 2024 06:30:00 +0000".
QString RfcDate(int i)
{
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // 1 January 2024 was a Monday; one episode a day.
    const QDate date = QDate(2024, 1, 1).addDays(i);
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one. Each arg() fills
    // the lowest marker left, so the calls must follow the order of the markers.
    return QStringLiteral("%1, %2 %3 %4 06:30:00 +0000")
        .arg(QLatin1String(kDays[date.dayOfWeek() - 1]))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(QLocale::c().monthName(date.month(), QLocale::ShortFormat))
        .arg(date.year());
}

// An RSS podcast feed: itunes and podcast namespaces, CDATA show notes, cover
// art beside the audio, relative addresses under xml:base and the feed's own
// address, namespaced titles, media:content, untitled episodes.
Generated RssFeed()
{
    Generated g;
    QByteArray items;
    for (int i = 0; i < kEpisodes; ++i) {
        const QString n = QString::number(i);
        const QString date = RfcDate(i);
        // Cases 1 and 5 replace this start tag with one that carries xml:base, so they have to
        // assign it before they append anything.
        QByteArray item = "<item>";
        // The default expectation, which the cases below override where their markup differs. Both
        // markers take the number: episode 8 is titled "8: Episode 8".
        Episode e {QStringLiteral("%1: Episode %1").arg(n),
            QStringLiteral("https://cdn.example.com/a/%1.mp3").arg(n), QStringLiteral("audio/mpeg")};
        const QByteArray notes = Utf8(
            QStringLiteral("<description><![CDATA[<p>Notes for <b>%1</b> &amp; more</p>]]></description>")
                .arg(n));
        switch (i % 8) {
        case 0:
            item += Utf8(QStringLiteral("<title>%1</title>").arg(e.title)) + notes;
            item += Utf8(QStringLiteral("<enclosure url=\"%1\" length=\"%2\" type=\"audio/mpeg\"/>")
                             .arg(e.url)
                             .arg(i));
            break;
        case 1: // cover art first, the audio under the item's own absolute base
            e.url = QStringLiteral("https://media.example.org/s1/e%1.m4a").arg(n);
            e.type = QStringLiteral("audio/x-m4a");
            item = "<item xml:base=\"https://media.example.org/s1/\">";
            item += Utf8(QStringLiteral("<title>%1</title>").arg(e.title)) + notes;
            // Being first must not be enough to win: the expected type is audio/x-m4a, so this
            // image has to be passed over.
            item += "<enclosure url=\"cover.jpg\" type=\"image/jpeg\" length=\"5000\"/>";
            item += Utf8(
                QStringLiteral("<enclosure url=\"e%1.m4a\" type=\"audio/x-m4a\" length=\"1\"/>").arg(n));
            break;
        case 2: // itunes:title drops the number the plain title carries
            // The title expectation stays at the default with its number, so the plain title has
            // to win although itunes:title comes first.
            item += Utf8(
                QStringLiteral("<itunes:title>Episode %1</itunes:title><title>%2</title>").arg(n, e.title));
            // The line breaks and blanks around the address must be gone from the parsed value,
            // since e.url has none.
            item += Utf8(QStringLiteral("<enclosure url=\"\n   %1   \" type=\"audio/mpeg\"/>").arg(e.url));
            // An empty title element arriving last must not blank the title already read.
            item += "<itunes:title/>";
            break;
        case 3: // only itunes:title; the audio relative to the feed's address
            e.title = QStringLiteral("Only itunes %1").arg(n);
            e.url = QStringLiteral("https://feeds.example.net/shows/indie/audio/%1.mp3").arg(n);
            item += Utf8(QStringLiteral("<itunes:title>%1</itunes:title>").arg(e.title)) + notes;
            item += Utf8(QStringLiteral("<enclosure url=\"audio/%1.mp3\" type=\"audio/mpeg\"/>").arg(n));
            break;
        case 4: // video in media:group only, podcast namespace elements beside it
            e.type = QStringLiteral("video/mp4");
            // The media:content with this address is the second in its group. The image before it,
            // and the transcript and chapters elements with their own url and type, must not be
            // taken for the episode's media.
            e.url = QStringLiteral("https://video.example.com/%1.mp4").arg(n);
            item += Utf8(QStringLiteral("<title><![CDATA[%1]]></title>").arg(e.title));
            item += Utf8(QStringLiteral(
                "<podcast:transcript url=\"https://e/%1.vtt\" type=\"text/vtt\"/>"
                "<podcast:chapters url=\"https://e/%1.json\" type=\"application/json+chapters\"/>"
                "<media:group><media:content url=\"https://e/%1.jpg\" medium=\"image\"/>"
                "<media:content url=\"%2\" type=\"video/mp4\" fileSize=\"9\"/></media:group>")
                             .arg(n, e.url));
            break;
        case 5: // nested base: the item's relative base on top of the feed's address
            e.url = QStringLiteral("https://feeds.example.net/shows/indie/season2/%1.ogg").arg(n);
            e.type = QStringLiteral("audio/ogg");
            item = "<item xml:base=\"season2/\">";
            item += Utf8(QStringLiteral("<title>%1</title>").arg(e.title));
            item += Utf8(QStringLiteral("<content:encoded><![CDATA[<p>%1</p>]]></content:encoded>").arg(n));
            item += Utf8(QStringLiteral("<enclosure url=\"%1.ogg\" type=\"audio/ogg\"/>").arg(n));
            break;
        case 6: // the title in markup, a dc:title beside it
            // The comment adds nothing to the title and the text inside the i element is joined
            // in; the "Other" of dc:title must not show up.
            e.title = QStringLiteral("Marked up %1").arg(n);
            item += Utf8(
                QStringLiteral("<dc:title>Other</dc:title><title><!-- x -->Marked <i>up</i> %1</title>")
                    .arg(n));
            item += Utf8(QStringLiteral("<enclosure url=\"%1\" type=\"audio/mpeg\"/>").arg(e.url));
            break;
        default: // no title, no description: named after the file
            // The expected title loses both extension and query, while the address keeps its
            // query: "show-7.mp3?src=feed" gives "show-7". Notes are left out here because a
            // description would be another source for the title.
            e.title = QStringLiteral("show-%1").arg(n);
            e.url = QStringLiteral("https://cdn.example.com/a/show-%1.mp3?src=feed").arg(n);
            item += Utf8(QStringLiteral("<enclosure url=\"%1\" type=\"audio/mpeg\"/>").arg(e.url));
            break;
        }
        item += Utf8(
            QStringLiteral("<guid isPermaLink=\"false\">ep-%1</guid><pubDate>%2</pubDate>"
                           "<itunes:duration>00:42:00</itunes:duration><itunes:episode>%1</itunes:episode>")
                .arg(n, date));
        items += item + "</item>\n";
        // Pushed once per item, in document order, so that index i means the same episode in the
        // xml and in both lists.
        g.episodes.push_back(e);
        g.dates.push_back(date);
    }
    g.xml = RssDocument("<itunes:author>Host</itunes:author><podcast:locked>no</podcast:locked>"
                        "<itunes:image href=\"https://e/art.jpg\"/><atom:link rel=\"self\" href=\""
        + Utf8(kFeedUrl) + "\"/>\n" + items);
    return g;
}

// The same show as Atom: enclosure links, cover art links, relative hrefs
// under xml:base, media:content, media:title, xhtml content.
Generated AtomFeed()
{
    Generated g;
    QByteArray entries;
    for (int i = 0; i < kEpisodes; ++i) {
        const QString n = QString::number(i);
        // Exactly one day apart, which gives the strictly rising dates the check demands. The
        // dates list is not filled for Atom.
        const QDateTime when = QDateTime(QDate(2024, 1, 1), QTime(6, 30), Qt::UTC).addDays(i);
        QByteArray entry = "<entry>";
        Episode e {QStringLiteral("Entry %1").arg(n),
            QStringLiteral("https://cdn.example.com/atom/%1.m4a").arg(n), QStringLiteral("audio/mp4")};
        switch (i % 4) {
        case 0:
            entry += Utf8(
                QStringLiteral("<title>%1</title><link href=\"https://example.com/%2\"/>"
                               "<link rel=\"enclosure\" href=\"%3\" length=\"34749187\" type=\"audio/mp4\"/>")
                    .arg(e.title, n, e.url));
            break;
        case 1: // cover art link first, relative hrefs under the entry's base
            // Replaces the plain start tag. For entry 5, "5.m4a" under this base equals the
            // default address, so the expectation needs no change; the jpeg link ahead of it must
            // lose.
            entry = Utf8(QStringLiteral("<entry xml:base=\"https://cdn.example.com/atom/\">"));
            entry += Utf8(QStringLiteral("<title type=\"text\">%1</title>"
                                         "<link rel=\"enclosure\" href=\"%2.jpg\" type=\"image/jpeg\"/>"
                                         "<link rel=\"enclosure\" href=\"%2.m4a\" type=\"audio/mp4\"/>"
                                         "<link rel=\"self\" href=\"https://example.com/self\"/>")
                              .arg(e.title, n));
            break;
        case 2: // media:content alone, relative to the feed's address
            e.url = QStringLiteral("https://feeds.example.net/shows/indie/v/%1.mp4").arg(n);
            e.type = QStringLiteral("video/mp4");
            entry += Utf8(
                QStringLiteral("<title>%1</title><media:content url=\"v/%2.mp4\" type=\"video/mp4\"/>")
                    .arg(e.title, n));
            break;
        default: // only media:title, xhtml content
            // The div changes the default namespace for its own subtree only; the enclosure link
            // after it must still be read as an Atom link.
            entry += Utf8(
                QStringLiteral("<media:title>%1</media:title><content type=\"xhtml\"><div "
                               "xmlns=\"http://www.w3.org/1999/xhtml\"><p>Notes %2</p></div></content>"
                               "<link rel=\"enclosure\" href=\"%3\" type=\"audio/mp4\"/>")
                    .arg(e.title, n, e.url));
            break;
        }
        entry += Utf8(
            QStringLiteral("<id>urn:ep:%1</id><updated>%2</updated>").arg(n, when.toString(Qt::ISODate)));
        entries += entry + "</entry>\n";
        g.episodes.push_back(e);
    }
    g.xml = AtomDocument("<link rel=\"self\" href=\"" + Utf8(kFeedUrl)
        + "\"/><updated>2024-01-01T00:00:00Z</updated>\n" + entries);
    return g;
}

// Compares by position, so one dropped or extra item would shift all later ones; the count is
// therefore asserted before the loop indexes the items.
void ExpectEveryEpisodeKept(const Generated& g)
{
    const std::unique_ptr<Feed> feed = ParseFeedText(g.xml, kFeedUrl);
    ASSERT_NE(feed, nullptr);
    ASSERT_EQ(feed->items.size(), g.episodes.size());
    // Ends the loop after five bad episodes, so a fault common to all of them does not print 1200
    // messages.
    int wrong = 0;
    double previous = 0;
    for (size_t i = 0; i < g.episodes.size() && wrong < 5; ++i) {
        const FeedItem& item = *feed->items[i];
        const Episode& e = g.episodes[i];
        // Days must rise strictly from one item to the next, starting above zero. RSS dates must
        // also equal what ParseDateText makes of the same text.
        const bool dated = item.date.IsValid() && item.date.days > previous
            && (g.dates.empty() || item.date.days == ParseDateText(g.dates[i]).days);
        const bool kept
            = item.title == e.title && item.enclosure.url == e.url && item.enclosure.type == e.type;
        EXPECT_TRUE(kept && dated) << "episode " << i << ": \"" << qPrintable(item.title) << "\" "
                                   << qPrintable(item.enclosure.url) << " " << qPrintable(item.enclosure.type)
                                   << " day " << item.date.days;
        wrong += kept && dated ? 0 : 1;
        // Updated after a bad episode as well, so one date that is too late can make the following
        // episode fail too.
        previous = item.date.days;
    }
}

} // namespace

TEST(RealShapedFeed, RssPodcastKeepsEveryEpisode) { ExpectEveryEpisodeKept(RssFeed()); }

TEST(RealShapedFeed, AtomPodcastKeepsEveryEpisode) { ExpectEveryEpisodeKept(AtomFeed()); }
