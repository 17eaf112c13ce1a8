// SPDX-License-Identifier: MIT
#include "helpers/SearchServer.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "net/CConnectionManager.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "subscribe/OnlineSearch.h"
#include "subscriptions/Channel.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/SubscriptionStore.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using platform::Strings;

namespace {

// Runs OnlineSearch against a loopback server that plays four podcast directories, rss, itunes,
// gpodder and fyyd. SetUp loads the settings, reports the network as online, starts the server and
// gives it an answer for each directory; cases then replace answers or narrow the list. A search
// or an add is begun with StartSearch or StartAdd and carried to its end by WaitAndSettle, and
// after that the candidates, the last report and the new channels are read. Later fixtures build
// on this one to vary the answers and to add a second server.
class OnlineSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        session.Subscriptions().LoadTree(QString());
        session.Connections().OnReachabilityChanged(Reachability::Online);
        ASSERT_TRUE(server.Start());
        server.Configure(session.Registry(), QStringLiteral("rss,itunes,gpodder,fyyd"));
        server.AnswerAllFour();
    }

    // Searches and waits until the results can be read. The assertion leaves just this helper, so
    // after a refused start the caller goes on with whatever candidates there are.
    void Run(OnlineSearch& search, const QString& keywords)
    {
        ASSERT_EQ(search.StartSearch(keywords), OnlineSearch::Begin::Started);
        search.WaitAndSettle();
    }
    // Titles in the order shown, so that one comparison checks both which candidates there are and
    // how they are ranked.
    static QStringList Titles(const OnlineSearch& search)
    {
        QStringList titles;
        for (const SearchCandidate& c : search.Candidates())
            titles << c.entry->title;
        return titles;
    }
    // Gives -1 for a title that is not listed. Callers turn the result into an unsigned index, so
    // the title has to be among the candidates.
    static int Row(const OnlineSearch& search, const QString& title)
    {
        return int(Titles(search).indexOf(title));
    }

    // The order matters: the session is built on the device, and on the way out the server goes
    // first, then the session, then the device.
    TempDevice device;
    TestSession session {device};
    SearchServer server;
};

} // namespace

TEST_F(OnlineSearchTest, OneDirectoryGivesItsCandidatesInAnswerOrder)
{
    // Narrows the fixture's four directories to one, so that the order is that directory's own,
    // with no merging.
    server.Configure(session.Registry(), QStringLiteral("gpodder"));
    OnlineSearch search(session.Channels(), session.Settings(), session.Connections());
    Run(search, QStringLiteral("  news "));
    EXPECT_EQ(
        Titles(search), QStringList({QStringLiteral("Bravo Hour (again)"), QStringLiteral("Delta Cast")}))
        << "the item whose feed address is too short is left out";
    const ChannelEntry& delta = *search.Candidates()[1].entry;
    EXPECT_EQ(delta.xmlUrl, server.Url(QStringLiteral("/feeds/d")));
    EXPECT_EQ(delta.htmlUrl, server.Url(QStringLiteral("/site/d")));
    EXPECT_EQ(delta.text, delta.title);
    EXPECT_EQ(delta.kind, EntryKindChannel);
    EXPECT_EQ(delta.counter, 1);
    EXPECT_EQ(search.Candidates()[1].directory, SearchDirectory::Gpodder);
    // The blanks around "  news " are gone by the time the directory is asked.
    EXPECT_EQ(server.Received(SearchDirectory::Gpodder), QStringLiteral("news"));
    EXPECT_TRUE(search.LastReport().error.isEmpty());
    EXPECT_FALSE(platform::FileSystem::Exists(TempFeedCachePath(session.Settings().GetXmlPath(), 1)))
        << "answer files are removed";
}

// The merge goes round by round: the first hit of each directory in the configured order, then the
// next hits. Delta Cast, second in gpodder's own answer, therefore comes sixth here.
TEST_F(OnlineSearchTest, AllFourMergeByRankAndShowAFeedOnce)
{
    OnlineSearch search(session.Channels(), session.Settings(), session.Connections());
    Run(search, QStringLiteral("show"));
    EXPECT_EQ(Titles(search),
        QStringList({QStringLiteral("Foxtrot Feed"), QStringLiteral("Alpha Show"),
            QStringLiteral("Bravo Hour (again)"), QStringLiteral("Echo Radio"), QStringLiteral("Golf Weekly"),
            QStringLiteral("Delta Cast"), QStringLiteral("Charlie Talk")}));
    const auto& c = search.Candidates();
    EXPECT_EQ(c[0].entry->xmlUrl, server.Url(QStringLiteral("/feeds/f")))
        << "a link stands in for the source";
    EXPECT_TRUE(c[0].entry->url.isEmpty());
    EXPECT_EQ(c[4].entry->xmlUrl, server.Url(QStringLiteral("/feeds/g")));
    EXPECT_EQ(c[4].entry->htmlUrl, server.Url(QStringLiteral("/site/g")));
    EXPECT_EQ(c[1].entry->description, QStringLiteral("Ann Writer - Music"));
    // The first four rows come from four different directories. Rows 0 to 3 are rss, itunes,
    // gpodder and fyyd, the order in which SetUp lists them.
    EXPECT_EQ(c[1].directory, SearchDirectory::Itunes);
    EXPECT_EQ(c[2].directory, SearchDirectory::Gpodder);
    EXPECT_EQ(c[3].directory, SearchDirectory::Fyyd);
    EXPECT_EQ(c[0].directory, SearchDirectory::Rss);
    // Looks at the requests as the server received them, because the titles above do not tell
    // whether a parameter was sent.
    const auto rss = server.Params(SearchDirectory::Rss);
    EXPECT_EQ(rss.find("appid")->second, "lunarvixtqwbkelyf");
    EXPECT_EQ(rss.find("format")->second, "rss");
    EXPECT_EQ(rss.find("sort")->second, "new");
    EXPECT_EQ(server.Params(SearchDirectory::Itunes).find("media")->second, "podcast");
    EXPECT_EQ(server.Params(SearchDirectory::Fyyd).find("count")->second, "50");
}

TEST_F(OnlineSearchTest, TheHostlessServiceIsNotAsked)
{
    session.Registry().SetString(platform::Hive::CurrentUser,
        QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings"), SearchDirectory::kRssHostValue,
        QString());
    // The list is read from the registry as it stands now. The fixture names four directories; rss
    // drops out after the change above, and the rest keep their order.
    const std::vector<SearchDirectory::Id> enabled = SearchDirectory::Enabled(session.Registry());
    EXPECT_EQ(enabled,
        (std::vector<SearchDirectory::Id> {
            SearchDirectory::Itunes, SearchDirectory::Gpodder, SearchDirectory::Fyyd}));
}

// One way for a directory to fail. The name becomes part of the test's name, so it has to be
// unique and made of letters, digits and underscores.
struct FailingAnswer {
    const char* name;
    SearchServer::Answer answer;
};

// Joins the search fixture with a parameter, so that SetUp gives every failing answer a fresh
// session and server.
class OneDirectoryFails : public OnlineSearchTest, public ::testing::WithParamInterface<FailingAnswer> { };

TEST_P(OneDirectoryFails, TheOthersAreStillShown)
{
    server.Set(SearchDirectory::Itunes, GetParam().answer);
    OnlineSearch search(session.Channels(), session.Settings(), session.Connections());
    // Long enough for the answers that come at once, and well short of the 5000 ms that the slow
    // one takes.
    search.SetTimeoutMs(1000);
    Run(search, QStringLiteral("show"));
    // A failed directory is named in the list below but is no error for the user as long as others
    // answer.
    EXPECT_TRUE(search.LastReport().error.isEmpty());
    EXPECT_EQ(search.FailedDirectories(), std::vector<SearchDirectory::Id> {SearchDirectory::Itunes});
    // Alpha Show is still found although iTunes is out, but in last place. Another directory lists
    // it further down, and with iTunes answering, its higher rank puts it second.
    EXPECT_EQ(Titles(search),
        QStringList({QStringLiteral("Foxtrot Feed"), QStringLiteral("Bravo Hour (again)"),
            QStringLiteral("Echo Radio"), QStringLiteral("Golf Weekly"), QStringLiteral("Delta Cast"),
            QStringLiteral("Alpha Show")}));
}

// The answers fail at different stages: an error status, a page or a feed in place of JSON, JSON
// that is cut short or has the wrong shape, and one that comes too late. The lambda names each run
// after its parameter.
INSTANTIATE_TEST_SUITE_P(Answers, OneDirectoryFails,
    ::testing::Values(FailingAnswer {"down", {"", 503}}, FailingAnswer {"html", {"error_page.html"}},
        FailingAnswer {"truncated", {"itunes_truncated.json"}},
        FailingAnswer {"wrong_types", {"itunes_wrong_types.json"}},
        FailingAnswer {"not_array", {"itunes_results_not_array.json"}},
        FailingAnswer {"rss_instead", {"rss_two.xml"}},
        FailingAnswer {"slow", {"itunes_three.json", 200, 5000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnlineSearchTest, EveryDirectoryDownIsTheUnavailableMessage)
{
    // All four send a page along with the status 500. The reason expected below is the status, not
    // the unreadable body.
    for (auto id :
        {SearchDirectory::Rss, SearchDirectory::Itunes, SearchDirectory::Gpodder, SearchDirectory::Fyyd})
        server.Set(id, {"error_page.html", 500});
    OnlineSearch search(session.Channels(), session.Settings(), session.Connections());
    Run(search, QStringLiteral("show"));
    // The report carries an error here because no directory is left to show; with a single failure
    // it stays empty.
    EXPECT_EQ(search.LastReport().error, Strings::Get(129));
    // Each directory's cause, for the command line to name.
    EXPECT_EQ(search.FailureReasons(),
        std::vector<QString>(4, QStringLiteral("The server answered 500 Internal Server Error")));
    EXPECT_TRUE(search.Candidates().empty());
}

namespace {

/// A second server for what the directory fixtures cannot be: an answer
/// that never ends, a feed over a mebibyte, a feed that is missing or a page.
class OnlineSearchLimitsTest : public OnlineSearchTest {
protected:
    // The base part comes first, since the other server is an addition to its session. An
    // assertion that fails there returns from the base function alone, so the lines here still
    // run, but the test body is skipped.
    void SetUp() override
    {
        OnlineSearchTest::SetUp();
        other.Http().Get("/endless", [](const httplib::Request&, httplib::Response& r) {
            // No length is given and the end is never signalled, so httplib keeps calling the
            // provider. It stops when the write fails, that is, when the client hangs up.
            r.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
                // Blanks are allowed in front of any JSON value, so the answer holds no syntax
                // error that could end it before the size cap does.
                static const std::string piece(4096, ' ');
                return sink.write(piece.data(), piece.size());
            });
        });
        other.Http().Get("/big", [](const httplib::Request&, httplib::Response& r) {
            std::string body = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Big</title>";
            // 4000 items with 300 characters of description each make at least 1,200,000 bytes,
            // which is more than the 1,048,576 of a mebibyte.
            for (int i = 0; i < 4000; ++i)
                body += "<item><title>Episode " + std::to_string(i) + "</title><description>"
                    + std::string(300, 'x') + "</description></item>";
            r.set_content(body + "</channel></rss>", "application/rss+xml");
        });
        other.Http().Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
        // No status is set, so the page arrives as a success and has to be turned down for its
        // content.
        other.Http().Get("/page", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body>Not a feed</body></html>", "text/html");
        });
        ASSERT_TRUE(other.Start());
    }

    /// Searches gpodder and points its first candidate at a path of the
    /// other server.
    void FindAt(OnlineSearch& search, const char* path)
    {
        server.Set(SearchDirectory::Gpodder, {"gpodder_two.json"});
        server.Configure(session.Registry(), QStringLiteral("gpodder"));
        Run(search, QStringLiteral("show"));
        // Guards the access to the first candidate in the next statement.
        ASSERT_FALSE(search.Candidates().empty());
        // Candidates are read-only for callers, hence the cast. Changing the address after the
        // search lets the directory answer as usual while the add fetches from the other server.
        const_cast<ChannelEntry&>(*search.Candidates()[0].entry).xmlUrl
            = other.Url(QString::fromLatin1(path));
    }

    LoopbackServer other;
};

} // namespace

TEST_F(OnlineSearchLimitsTest, AnEndlessAnswerStopsAtTheCapWithItsCause)
{
    // Beside a directory that answers, the endless one only fails its part.
    server.Configure(session.Registry(), QStringLiteral("itunes,gpodder"));
    // Redirects iTunes alone; gpodder still answers from the fixture's server.
    session.Registry().SetString(platform::Hive::CurrentUser,
        QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings"), SearchDirectory::kItunesUrlValue,
        other.Url(QStringLiteral("/endless")));
    OnlineSearch both(session.Channels(), session.Settings(), session.Connections());
    // The endless answer comes in pieces of 4096 bytes: 24 of them make 98,304 and the 25th brings
    // 102,400, which passes the cap. The message counts a KB as 1000 bytes, hence "100 KB".
    both.SetAnswerSizeCap(100000);
    Run(both, QStringLiteral("show"));
    EXPECT_TRUE(both.LastReport().error.isEmpty());
    EXPECT_FALSE(both.Candidates().empty());
    EXPECT_EQ(both.FailedDirectories(), std::vector<SearchDirectory::Id> {SearchDirectory::Itunes});
    EXPECT_EQ(both.FailureReasons(), std::vector<QString> {QStringLiteral("Over the 100 KB limit")});

    // Changes the list of directories by itself, so that the iTunes address set above still leads
    // to the endless answer.
    session.Registry().SetString(platform::Hive::CurrentUser,
        QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings"), SearchDirectory::kDirectoriesValue,
        QStringLiteral("itunes"));
    OnlineSearch alone(session.Channels(), session.Settings(), session.Connections());
    alone.SetAnswerSizeCap(100000);
    Run(alone, QStringLiteral("show"));
    // The same cause as before, but with no other directory to fall back on it becomes the
    // unavailable message.
    EXPECT_EQ(alone.LastReport().error, Strings::Get(129));
    EXPECT_EQ(alone.FailureReasons(), std::vector<QString> {QStringLiteral("Over the 100 KB limit")});
    EXPECT_TRUE(alone.Candidates().empty());
    // Goes through the numbered temporary files from 0 to 4: an answer that was broken off must
    // not leave its part behind.
    for (int slot = 0; slot <= 4; ++slot)
        EXPECT_FALSE(platform::FileSystem::Exists(TempFeedCachePath(session.Settings().GetXmlPath(), slot)));
}

TEST_F(OnlineSearchLimitsTest, AddKeepsAFeedOverOneMebibyteWhole)
{
    OnlineSearch search(session.Channels(), session.Settings(), session.Connections());
    FindAt(search, "/big");
    // Begins the download of the first candidate's feed. The add runs in the background like a
    // search, so its outcome is read after WaitAndSettle.
    ASSERT_EQ(search.StartAdd(0), OnlineSearch::Begin::Started);
    search.WaitAndSettle();
    EXPECT_TRUE(search.LastReport().error.isEmpty()) << search.LastReport().error.toStdString();
    ASSERT_EQ(search.NewChannels().size(), 1u);
    const Channel& added = *search.NewChannels().front();
    // The next lines read through this pointer, so a missing feed ends the case here.
    ASSERT_TRUE(added.feed);
    // All 4000 items show that the feed was parsed to its end, and the size below shows that the
    // file on disk was not cut either.
    EXPECT_EQ(added.feed->items.size(), 4000u);
    EXPECT_GT(QFileInfo(device.Host(added.CachePath())).size(), 1048576);
}

// One way for an add to fail: the path chooses what the second server sends, and the text is the
// whole message expected for it.
struct AddCause {
    const char* name;
    const char* path;
    const char* text; // %1: the feed's address
};

// Takes the second server from the limits fixture and adds the cause to try, one for each run.
class OnlineSearchAddCause : public OnlineSearchLimitsTest,
                             public ::testing::WithParamInterface<AddCause> { };

TEST_P(OnlineSearchAddCause, TheErrorNamesWhatStoppedTheAdd)
{
    OnlineSearch search(session.Channels(), session.Settings(), session.Connections());
    FindAt(search, GetParam().path);
    ASSERT_EQ(search.StartAdd(0), OnlineSearch::Begin::Started);
    search.WaitAndSettle();
    // Puts the full address in place of %1, since the server's address is not known when the table
    // below is written.
    EXPECT_EQ(search.LastReport().error,
        QString::fromLatin1(GetParam().text).arg(other.Url(QString::fromLatin1(GetParam().path))));
    // A failed add marks its row and leaves no half-made channel among the new ones.
    EXPECT_EQ(search.Candidates()[0].picture, SearchCandidate::Failed);
    EXPECT_TRUE(search.NewChannels().empty());
}

// The two messages begin differently. A feed that could not be fetched gives "Cannot add the
// channel", while a page that arrived but is no feed gives "Unsupported URL".
INSTANTIATE_TEST_SUITE_P(Causes, OnlineSearchAddCause,
    ::testing::Values(AddCause {"NotFound", "/missing",
                          "Cannot add the channel\r\n\"%1\"\r\nThe server answered 404 Not Found"},
        AddCause {"NotAFeed", "/page", "Unsupported URL\r\n\"%1\"\r\nThe page is HTML, not a feed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnlineSearchTest, EmptyAnswersAreNoMatches)
{
    server.Set(SearchDirectory::Rss, {"rss_empty.xml"});
    server.Set(SearchDirectory::Itunes, {"itunes_empty.json"});
    server.Set(SearchDirectory::Gpodder, {"gpodder_empty.json"});
    // One directory fails among three that answer with nothing. That still counts as no matches, a
    // notice and not an error, because an error needs all four to fail.
    server.Set(SearchDirectory::Fyyd, {"", 500});
    OnlineSearch search(session.Channels(), session.Settings(), session.Connections());
    Run(search, QStringLiteral("nothing"));
    EXPECT_TRUE(search.LastReport().error.isEmpty());
    EXPECT_EQ(search.LastReport().notice, Strings::Get(21140));
    // An empty result is still a result. A search that was stopped or lost its network leaves this
    // false.
    EXPECT_TRUE(search.LastReport().filled);
}

TEST_F(OnlineSearchTest, KeywordsReachEveryDirectoryAsTyped)
{
    // The characters &, +, # and = have a meaning in a query string, and the last two letters lie
    // outside ASCII. Sent without escaping, the text would be cut, split or altered on its way.
    const QString typed = QStringLiteral("  Rock & Roll +1 #\u00e9\u65e5=x  ");
    OnlineSearch search(session.Channels(), session.Settings(), session.Connections());
    Run(search, typed);
    for (auto id :
        {SearchDirectory::Rss, SearchDirectory::Itunes, SearchDirectory::Gpodder, SearchDirectory::Fyyd})
        EXPECT_EQ(server.Received(id), typed.trimmed()) << SearchDirectory::Name(id).toStdString();
    // Had the & gone out as it is, the part after it would have been read as a fifth parameter.
    EXPECT_EQ(server.Params(SearchDirectory::Itunes).size(), 4u) << "no keyword character adds a parameter";
}

TEST_F(OnlineSearchTest, SubscribedCandidatesHaveTheStarAndAddTwiceIsRefused)
{
    auto entry = std::make_unique<ChannelEntry>();
    entry->title = QStringLiteral("Echo Radio");
    // The same address that the Echo Radio candidate has, so the search meets a feed that is
    // already subscribed.
    entry->xmlUrl = server.Url(QStringLiteral("/feeds/e"));
    entry->kind = EntryKindChannel;
    std::unique_ptr<Channel> record = Channel::ForNewEntry(std::move(entry), session.Settings().GetXmlPath());
    // Has to happen before the search, so that the row has its star from the start.
    ASSERT_TRUE(session.Subscriptions().AddChannel(record));

    OnlineSearch search(session.Channels(), session.Settings(), session.Connections());
    Run(search, QStringLiteral("show"));
    const int echo = Row(search, QStringLiteral("Echo Radio"));
    EXPECT_EQ(search.Candidates()[std::size_t(echo)].picture, SearchCandidate::Star);
    // Refused at once: nothing was begun, so there is no WaitAndSettle before the report is read.
    EXPECT_EQ(search.StartAdd(echo), OnlineSearch::Begin::Refused);
    EXPECT_EQ(search.LastReport().error, Strings::Get(21092));

    const int alpha = Row(search, QStringLiteral("Alpha Show"));
    // Alpha Show goes from New to Star through the add, and from then on is refused like the
    // channel subscribed before the search.
    EXPECT_EQ(search.Candidates()[std::size_t(alpha)].picture, SearchCandidate::New);
    ASSERT_EQ(search.StartAdd(alpha), OnlineSearch::Begin::Started);
    search.WaitAndSettle();
    EXPECT_EQ(search.LastReport().notice, QStringLiteral("\"Alpha Show\" added."));
    EXPECT_EQ(search.Candidates()[std::size_t(alpha)].picture, SearchCandidate::Star);
    ASSERT_EQ(search.NewChannels().size(), 1u);
    const Channel& added = *search.NewChannels().front();
    EXPECT_TRUE(added.CacheFileExists());
    ASSERT_TRUE(added.feed);
    // The two titles differ on purpose. The feed keeps the one from its own file, and the entry
    // keeps the one the directory gave.
    EXPECT_EQ(added.feed->title, QStringLiteral("Feed a"));
    EXPECT_EQ(added.entry->title, QStringLiteral("Alpha Show"));
    EXPECT_EQ(added.entry->xmlUrl, server.Url(QStringLiteral("/feeds/a")));

    EXPECT_EQ(search.StartAdd(alpha), OnlineSearch::Begin::Refused);
    EXPECT_EQ(search.LastReport().error, Strings::Get(21092));
    // The refused second add has left the list of new channels as it was.
    EXPECT_EQ(search.NewChannels().size(), 1u);

    // Taken before the discard, because the reference above leads into the list that is about to
    // be given up.
    const QString cache = added.CachePath();
    search.DiscardNewChannels();
    EXPECT_FALSE(platform::FileSystem::Exists(cache));
    // With the new channel gone the star goes too, and the row can be added again.
    EXPECT_EQ(search.Candidates()[std::size_t(alpha)].picture, SearchCandidate::New);
}

TEST_F(OnlineSearchTest, AFeedThatDoesNotParseMarksTheRow)
{
    server.Set(SearchDirectory::Gpodder, {"gpodder_two.json"});
    server.Configure(session.Registry(), QStringLiteral("gpodder"));
    OnlineSearch search(session.Channels(), session.Settings(), session.Connections());
    Run(search, QStringLiteral("show"));
    // Point the candidate at the page that is no feed.
    const_cast<ChannelEntry&>(*search.Candidates()[1].entry).xmlUrl
        = server.Url(QStringLiteral("/feeds/broken"));
    // The directory's answer was fine; it is the feed behind the second row that cannot be read,
    // so the failure belongs to the add.
    ASSERT_EQ(search.StartAdd(1), OnlineSearch::Begin::Started);
    search.WaitAndSettle();
    EXPECT_EQ(search.Candidates()[1].picture, SearchCandidate::Failed);
    EXPECT_TRUE(search.LastReport().error.startsWith(QStringLiteral("Unsupported URL")));
    EXPECT_TRUE(search.NewChannels().empty());
    // The download did arrive, so the temporary file has to be cleared away after the failed
    // parse.
    EXPECT_FALSE(platform::FileSystem::Exists(TempFeedCachePath(session.Settings().GetXmlPath())));
}

TEST_F(OnlineSearchTest, NetworkLostOrStopEndsTheSearchWithoutResults)
{
    // Every answer is held back for 10 seconds, so the search is still running when it is ended
    // below.
    for (auto id :
        {SearchDirectory::Rss, SearchDirectory::Itunes, SearchDirectory::Gpodder, SearchDirectory::Fyyd})
        server.Set(id, {"itunes_three.json", 200, 10000});
    for (bool lost : {true, false}) {
        OnlineSearch search(session.Channels(), session.Settings(), session.Connections());
        ASSERT_EQ(search.StartSearch(QStringLiteral("show")), OnlineSearch::Begin::Started);
        // Both calls return true because there was a search to end. They ask for the end, and
        // WaitAndSettle sees it through.
        EXPECT_TRUE(lost ? search.NetworkLost() : search.Stop());
        search.WaitAndSettle();
        // This flag is what tells the two endings apart; in both the error stays empty and no list
        // is filled.
        EXPECT_EQ(search.LastReport().disconnected, lost);
        EXPECT_TRUE(search.LastReport().error.isEmpty());
        EXPECT_FALSE(search.LastReport().filled);
        EXPECT_FALSE(search.IsBusy());
    }
}

TEST_F(OnlineSearchTest, NoConnectionRefusesTheSearch)
{
    // Undoes what SetUp reported. The search is then refused before any directory is asked, with a
    // message of its own instead of the unavailable one.
    session.Connections().OnReachabilityChanged(Reachability::Disconnected);
    OnlineSearch search(session.Channels(), session.Settings(), session.Connections());
    EXPECT_EQ(search.StartSearch(QStringLiteral("show")), OnlineSearch::Begin::Refused);
    EXPECT_EQ(search.LastReport().error, Strings::Get(21141));
    session.Connections().OnReachabilityChanged(Reachability::Online);
}

// Needs neither session nor server, because the check looks at the name of the setting and the
// proposed value alone.
TEST(SearchSettings, ValuesAreCheckedByKind)
{
    struct Case {
        QString name;
        QString value;
        bool valid;
    };
    // Each kind of value has its own rules. The directory list takes known names without repeats,
    // the search address takes https but not ftp, the host may have a port but no path or user
    // part, and the application id has no blanks.
    const QList<Case> cases {
        {SearchDirectory::kDirectoriesValue, QStringLiteral("itunes,rss"), true},
        {SearchDirectory::kDirectoriesValue, QStringLiteral("itunes,itunes"), false},
        {SearchDirectory::kDirectoriesValue, QStringLiteral("itunes,yahoo"), false},
        {SearchDirectory::kItunesUrlValue, QStringLiteral("https://mirror.example/search"), true},
        {SearchDirectory::kItunesUrlValue, QStringLiteral("ftp://mirror.example/"), false},
        {SearchDirectory::kRssHostValue, QStringLiteral("search.example:8080"), true},
        {SearchDirectory::kRssHostValue, QString(), true},
        {SearchDirectory::kRssHostValue, QStringLiteral("search.example/path"), false},
        {SearchDirectory::kRssHostValue, QStringLiteral("user@search.example"), false},
        {SearchDirectory::kRssAppIdValue, QStringLiteral("has space"), false},
    };
    // Name and value are printed on failure, since all the cases share this one expectation.
    for (const Case& c : cases)
        EXPECT_EQ(SearchDirectory::IsValidSetting(c.name, c.value), c.valid)
            << c.name.toStdString() << " " << c.value.toStdString();
}
