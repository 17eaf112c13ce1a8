// SPDX-License-Identifier: MIT
#include "helpers/LoopbackServer.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "settings/WaitCursor.h"
#include "subscribe/UrlSubscription.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/SubscriptionStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

using platform::FileSystem;
using platform::Strings;

namespace {

// A complete feed with one item and the given title, which is joined in unescaped and may be
// empty.
std::string Rss(const char* title)
{
    return std::string("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>") + title
        + "</title><link>http://example.org/site</link><description>About it</description>"
          "<item><title>One</title></item></channel></rss>";
}

// Gives each test its own device, settings, store and server. Tests create their own
// UrlSubscription objects, often several in a row, to see how an earlier subscription affects a
// later one.
class UrlSubscriptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        session.Subscriptions().LoadTree(QString());
        // The path picks the title, and the title decides the cache file name, so each special
        // path stands for one naming problem. Any other path under /feeds/ gives "Plain", even one
        // with a doubled slash. The blanks after the long feed leave it well formed but make it
        // over 300000 bytes.
        server.Http().Get(R"(/feeds/.*)", [](const httplib::Request& q, httplib::Response& r) {
            if (q.path == "/feeds/colon")
                r.set_content(Rss("News: daily"), "text/xml");
            else if (q.path == "/feeds/question")
                r.set_content(Rss("News? daily"), "text/xml");
            else if (q.path == "/feeds/untitled")
                r.set_content(Rss(""), "text/xml");
            else if (q.path == "/feeds/cjk") {
                std::string title; // 84 CJK characters: 252 bytes in UTF-8
                for (int i = 0; i < 84; ++i)
                    title += "\xe6\x97\xa5";
                r.set_content(Rss(title.c_str()), "text/xml");
            } else if (q.path == "/feeds/temp")
                r.set_content(Rss("_temp_"), "text/xml");
            else if (q.path == "/feeds/stall")
                r.set_content(Rss("Late"), "text/xml");
            else if (q.path == "/feeds/long")
                r.set_content(Rss("Long") + std::string(300000, ' '), "text/xml");
            else
                r.set_content(Rss("Plain"), "text/xml");
        });
        server.Http().Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
        server.Http().Get("/page", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body>Not a feed</body></html>", "text/html");
        });
        ASSERT_TRUE(server.Start());
    }

    /// Runs the sequence to its outcome as the screen would.
    UrlSubscription::Outcome Subscribe(UrlSubscription& s, const QString& url)
    {
        // The flag and the listener live only as long as this call, which is why the listener is
        // taken off again on both ways out.
        bool done = false;
        JobCallbacks<UrlSubscription> listener([&](UrlSubscription&) { done = true; });
        s.SetListener(&listener);
        // A refused start ends here as Failed, without a wait. A caller who needs to tell a
        // refusal from a failed download calls Start itself or reads ErrorText.
        if (s.Start(url) != UrlSubscription::Begin::Started) {
            s.SetListener(nullptr);
            return UrlSubscription::Outcome::Failed;
        }
        // Runs the event loop on this thread in slices of up to 5 ms until the listener is told,
        // for ten seconds at most, so a lost callback can't hang the test.
        QDeadlineTimer deadline(10000);
        while (!done && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        s.SetListener(nullptr);
        return s.LastOutcome();
    }

    // Hands the new channel to the store, as a user of the class must: channels still in
    // NewChannels when the subscription is destroyed lose their cached files. The clear removes
    // the empty pointer that the move leaves behind. Needs at least one new channel.
    void Adopt(UrlSubscription& s)
    {
        std::unique_ptr<Channel> record = std::move(s.NewChannels().front());
        s.NewChannels().clear();
        ASSERT_TRUE(session.Subscriptions().AddChannel(record));
    }

    // The temporary file is shared by every fetch, so tests check that it is gone after successes
    // and failures alike.
    bool TempFileLeft() { return FileSystem::Exists(TempFeedCachePath(session.Settings().GetXmlPath())); }

    // Declared before the session, which is built on it and must be destroyed first.
    TempDevice device;
    TestSession session {device};
    LoopbackServer server;
};

} // namespace

TEST_F(UrlSubscriptionTest, DoneNeedsMoreThanTheSchemePrefix)
{
    EXPECT_FALSE(UrlSubscription::DoneEnabled(QStringLiteral("http://")));
    EXPECT_FALSE(UrlSubscription::DoneEnabled(QStringLiteral("  http://  ")));
    EXPECT_TRUE(UrlSubscription::DoneEnabled(QStringLiteral("  http://  "), false));
    EXPECT_TRUE(UrlSubscription::DoneEnabled(QStringLiteral("http://a")));
}

// Covers the whole way from a typed address to a new channel whose entry is filled from the
// downloaded feed.
TEST_F(UrlSubscriptionTest, NewChannelIsBuiltFromTheFeedHeader)
{
    UrlSubscription s(session.Channels(), session.Settings(), session.Connections());
    // Blanks, capitals in the scheme and a doubled slash in the path.
    const QString typed = QStringLiteral("  HTTP://127.0.0.1:%1/feeds//plain  ").arg(server.Port());
    ASSERT_EQ(Subscribe(s, typed), UrlSubscription::Outcome::Added);
    ASSERT_EQ(s.NewChannels().size(), 1u);
    const Channel& c = *s.NewChannels().front();
    EXPECT_EQ(c.entry->title, QStringLiteral("Plain"));
    EXPECT_EQ(c.entry->text, QStringLiteral("Plain"));
    EXPECT_EQ(c.entry->description, QStringLiteral("About it"));
    EXPECT_EQ(c.entry->htmlUrl, QStringLiteral("http://example.org/site"));
    EXPECT_EQ(c.entry->type, QStringLiteral("rss"));
    EXPECT_EQ(c.entry->version, QStringLiteral("RSS"));
    EXPECT_EQ(c.entry->kind, int(EntryKindChannel));
    // The server answers the doubled slash as well, so the download alone would prove nothing; the
    // stored address must have been cleaned.
    EXPECT_FALSE(c.entry->xmlUrl.contains(QLatin1String("feeds//")));
    ASSERT_TRUE(c.feed);
    EXPECT_TRUE(FileSystem::IsFile(c.CachePath()));
    EXPECT_FALSE(TempFileLeft());
    EXPECT_EQ(WaitCursor::Count(), 0);
}

// Compares refusals made by Start, which cost no download, with failures that can only be found
// once the feed's title is known.
TEST_F(UrlSubscriptionTest, RefusalsAndDuplicates)
{
    UrlSubscription first(session.Channels(), session.Settings(), session.Connections());
    ASSERT_EQ(Subscribe(first, server.Url(QStringLiteral("/feeds/colon"))), UrlSubscription::Outcome::Added);
    // Puts the channel into the store, so the attempts below meet it as a subscribed one.
    Adopt(first);
    const int hits = server.Hits();

    UrlSubscription again(session.Channels(), session.Settings(),
        session.Connections()); // same URL: refused before any download
    EXPECT_EQ(again.Start(server.Url(QStringLiteral("/feeds/colon"))), UrlSubscription::Begin::Refused);
    EXPECT_EQ(again.ErrorText(), Strings::Get(21092));
    UrlSubscription shouted(session.Channels(), session.Settings(),
        session.Connections()); // scheme and host in capitals name the same feed
    EXPECT_EQ(shouted.Start(server.Url(QStringLiteral("/feeds/colon"))
                                .replace(QLatin1String("http://"), QLatin1String("HTTP://"))),
        UrlSubscription::Begin::Refused);
    // The repeated address, in both spellings, was turned away without a request.
    EXPECT_EQ(server.Hits(), hits);

    UrlSubscription ftp(session.Channels(), session.Settings(), session.Connections());
    EXPECT_EQ(ftp.Start(QStringLiteral("ftp://127.0.0.1/x")), UrlSubscription::Begin::Refused);
    EXPECT_EQ(ftp.ErrorText(), QStringLiteral("Unsupported URL\r\n\"ftp://127.0.0.1/x\""));

    UrlSubscription sameFile(session.Channels(), session.Settings(),
        session.Connections()); // "News? daily" makes the same file name as "News: daily"
    // The address is new, so the feed is fetched first. Its title then leads to a cache file that
    // belongs to another channel, and the message is the same as for a repeated address.
    EXPECT_EQ(
        Subscribe(sameFile, server.Url(QStringLiteral("/feeds/question"))), UrlSubscription::Outcome::Failed);
    EXPECT_EQ(sameFile.ErrorText(), Strings::Get(21092));
    EXPECT_FALSE(TempFileLeft());

    UrlSubscription untitled(session.Channels(), session.Settings(), session.Connections());
    EXPECT_EQ(
        Subscribe(untitled, server.Url(QStringLiteral("/feeds/untitled"))), UrlSubscription::Outcome::Failed);
    // The program's text, and the cause on one more line.
    EXPECT_EQ(untitled.ErrorText(),
        UrlSubscription::UnsupportedUrlText(server.Url(QStringLiteral("/feeds/untitled")))
            + QStringLiteral("\r\nThe feed has no title"));
    EXPECT_FALSE(TempFileLeft());
    EXPECT_FALSE(untitled.IsBusy());
    EXPECT_EQ(WaitCursor::Count(), 0);
}

// The answers of Cancel follow the state: Cancelling for the first call during a fetch, Ignored
// while that one is pending, and Close once nothing runs.
TEST_F(UrlSubscriptionTest, CancelWhileFetchingIsSilentAndASecondCancelCloses)
{
    UrlSubscription s(session.Channels(), session.Settings(), session.Connections());
    bool done = false;
    JobCallbacks<UrlSubscription> listener([&](UrlSubscription&) { done = true; });
    s.SetListener(&listener);
    ASSERT_EQ(s.Start(server.Url(QStringLiteral("/feeds/stall"))), UrlSubscription::Begin::Started);
    // Called before any event is processed, so the end of the fetch can't have been told yet,
    // however quickly the server answers.
    EXPECT_EQ(s.Cancel(), UrlSubscription::CancelResult::Cancelling);
    EXPECT_EQ(s.Cancel(), UrlSubscription::CancelResult::Ignored);
    QDeadlineTimer deadline(10000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A cancelled fetch also ends as Failed. The empty error text is what sets it apart, and it
    // means there is nothing to show.
    EXPECT_EQ(s.LastOutcome(), UrlSubscription::Outcome::Failed);
    EXPECT_TRUE(s.ErrorText().isEmpty());
    EXPECT_TRUE(s.NewChannels().empty());
    EXPECT_FALSE(TempFileLeft());
    EXPECT_EQ(s.Cancel(), UrlSubscription::CancelResult::Close);
}

// The inner block destroys the subscription while its channel is still waiting in NewChannels, so
// the cached file must go with it.
TEST_F(UrlSubscriptionTest, ChannelsNotTakenAreFreedWithTheirCachedFiles)
{
    QString cache;
    {
        UrlSubscription s(session.Channels(), session.Settings(), session.Connections());
        ASSERT_EQ(Subscribe(s, server.Url(QStringLiteral("/feeds/plain"))), UrlSubscription::Outcome::Added);
        // Copied out, because the channel doesn't outlive the block.
        cache = s.NewChannels().front()->CachePath();
        EXPECT_TRUE(FileSystem::IsFile(cache));
    }
    EXPECT_FALSE(FileSystem::Exists(cache));
}

// The title of 252 UTF-8 bytes comes close to the 255 that many file systems allow for a name, and
// "_temp_" is a name that fetches use themselves. Both must still get a usable cache file.
TEST_F(UrlSubscriptionTest, LongNonLatinAndReservedTitlesGetCacheFilesOfTheirOwn)
{
    UrlSubscription cjk(session.Channels(), session.Settings(), session.Connections());
    ASSERT_EQ(Subscribe(cjk, QStringLiteral("http://127.0.0.1:%1/feeds/cjk").arg(server.Port())),
        UrlSubscription::Outcome::Added);
    const Channel& long_ = *cjk.NewChannels().front();
    // The title itself is kept in full; only the file name may differ from it.
    EXPECT_EQ(long_.entry->title, QString(84, QChar(0x65e5)));
    EXPECT_TRUE(FileSystem::IsFile(long_.CachePath()));
    Adopt(cjk);

    UrlSubscription temp(session.Channels(), session.Settings(), session.Connections());
    ASSERT_EQ(Subscribe(temp, QStringLiteral("http://127.0.0.1:%1/feeds/temp").arg(server.Port())),
        UrlSubscription::Outcome::Added);
    const QString cache = temp.NewChannels().front()->CachePath();
    // If the channel's cache were the temporary file, the next fetch would overwrite it. The path
    // made directly from "_temp_" is ruled out as well.
    EXPECT_NE(cache, TempFeedCachePath(session.Settings().GetXmlPath()));
    EXPECT_NE(cache, session.Settings().GetFeedCachePath(QStringLiteral("_temp_")));
    // Adopted so that the file outlives the subscription and can be checked after another fetch.
    Adopt(temp);
    // The next fetch goes through the temporary file and leaves the channel's cache alone.
    UrlSubscription next(session.Channels(), session.Settings(), session.Connections());
    ASSERT_EQ(Subscribe(next, QStringLiteral("http://127.0.0.1:%1/feeds/plain").arg(server.Port())),
        UrlSubscription::Outcome::Added);
    EXPECT_TRUE(FileSystem::IsFile(cache));
    EXPECT_FALSE(TempFileLeft());
}

// With the limit at 100 bytes even the small "Plain" feed is too big. The limit is set before the
// subscription is created, and the message names it.
TEST_F(UrlSubscriptionTest, AFeedOverTheCapFailsWithTheCause)
{
    session.Registry().SetDword(platform::Hive::CurrentUser,
        QStringLiteral("Software\\norvale\\TobrinPlayer\\Network"), QStringLiteral("MaxFeedBytes"), 100);
    UrlSubscription s(session.Channels(), session.Settings(), session.Connections());
    EXPECT_EQ(Subscribe(s, server.Url(QStringLiteral("/feeds/plain"))), UrlSubscription::Outcome::Failed);
    EXPECT_EQ(s.ErrorText(),
        QStringLiteral("Cannot add the channel\r\n\"%1\"\r\nOver the 100 bytes limit")
            .arg(server.Url(QStringLiteral("/feeds/plain"))));
    EXPECT_FALSE(TempFileLeft());
}

// One failing download and the exact message it must give.
struct CauseCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    const char* path;
    bool fullDisk; // the process may write files of at most 64 KiB
    const char* text; // %1: the address
};

// Adds the parameter to the ordinary fixture, so each case gets a fresh server and device.
class SubscribeCauseTest : public UrlSubscriptionTest, public ::testing::WithParamInterface<CauseCase> { };

TEST_P(SubscribeCauseTest, TheMessageNamesTheRealCause)
{
    const CauseCase c = GetParam();
    // The limit and the signal handler belong to the whole process, so both are kept and put back
    // for the tests that follow.
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the file size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // it lets the write fail with an error that the fetch can report. It has to be set before the
    // limit is lowered.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    if (c.fullDisk) {
        rlimit small = old;
        // Lowers only the soft limit. The hard one stays, so the process may raise the limit again
        // without special rights. The long feed is over 300000 bytes and can't fit into 65536, so
        // its write fails partway.
        small.rlim_cur = 65536;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    const QString url = server.Url(QString::fromLatin1(c.path));
    UrlSubscription s(session.Channels(), session.Settings(), session.Connections());
    // The outcome is kept and checked only after the limit and the handler are back, so the checks
    // and their output run under normal conditions.
    const UrlSubscription::Outcome outcome = Subscribe(s, url);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_EQ(outcome, UrlSubscription::Outcome::Failed);
    // The address takes the place of %1, so the comparison covers the whole message and not just
    // the cause.
    EXPECT_EQ(s.ErrorText(), QString::fromLatin1(c.text).arg(url));
    EXPECT_FALSE(TempFileLeft());
    EXPECT_TRUE(s.NewChannels().empty());
}

// The causes are a server error, a failed write and an answer of the wrong kind. Only the last is
// called an unsupported URL; the others say that the channel can't be added. The lambda names each
// test after its case, so a failure shows DiskFull and not an index.
INSTANTIATE_TEST_SUITE_P(Causes, SubscribeCauseTest,
    ::testing::Values(CauseCase {"NotFound", "/missing", false,
                          "Cannot add the channel\r\n\"%1\"\r\nThe server answered 404 Not Found"},
        CauseCase {"DiskFull", "/feeds/long", true,
            "Cannot add the channel\r\n\"%1\"\r\nNo space left on the device"},
        CauseCase {"NotAFeed", "/page", false, "Unsupported URL\r\n\"%1\"\r\nThe page is HTML, not a feed"}),
    [](const auto& info) { return std::string(info.param.name); });
