// SPDX-License-Identifier: MIT
#include "subscribe/OpmlWebImport.h"

#include "helpers/LoopbackServer.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "helpers/WaitUntil.h"
#include "net/CConnectionManager.h"
#include "platform/FileSystem.h"
#include "settings/CSettings.h"
#include "settings/WaitCursor.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/SubscriptionStore.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using platform::FileSystem;

namespace {

// Joins the title in without escaping, so a title must hold no XML markup characters. Each item
// adds 263 characters plus the digits of its number, so 12000 items come to about 3.2 million
// bytes, well past the 1048576 that the Big test compares against.
std::string Rss(const std::string& title, int items = 1)
{
    std::string rss = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title
        + "</title><link>http://example.org/site</link><description>About it</description>";
    for (int i = 0; i < items; ++i)
        rss += "<item><title>Episode " + std::to_string(i) + "</title><description>" + std::string(200, 'x')
            + "</description></item>";
    return rss + "</channel></rss>";
}

// Titles in row order, so one comparison checks both the content and the order of the list.
QStringList Titles(const OpmlWebImport& run)
{
    QStringList titles;
    for (const auto& row : run.Rows())
        titles << row.entry->title;
    return titles;
}

// The state mark of each row, in row order, as plain numbers to compare with a whole list.
std::vector<int> Images(const OpmlWebImport& run)
{
    std::vector<int> images;
    for (const auto& row : run.Rows())
        images.push_back(row.image);
    return images;
}

// Puts the severity in front of the text, so a report with the right words but the wrong error
// flag still fails the comparison.
QStringList Texts(const std::vector<OpmlWebImport::Report>& reports)
{
    QStringList texts;
    for (const auto& r : reports)
        texts << (r.error ? QStringLiteral("error: ") : QStringLiteral("info: ")) + r.text;
    return texts;
}

// Row numbers of the list that Document() serves, in depth-first order. They index Rows() and are
// passed to Add and CanAdd, so a channel added to or moved in Document() must be moved here too.
// AlphaAgain repeats Alpha's address under another title; SubscribedTitle repeats Subscribed's
// title under another address.
enum Row { Alpha, Beta, Subscribed, AlphaAgain, SubscribedTitle, Broken, NotAFeed, Big };

// Runs the import against a loopback server and a temporary device. Members are destroyed in
// reverse order of declaration, so device and session come first and run comes last: the import
// goes before the listener, the server and the store it was given.
class OpmlWebImportTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        ASSERT_TRUE(model.LoadTree(QString()));
        // The document is built for each request and not here, because it contains the server's
        // own address, which is asked for only once a request has come in.
        server.Http().Get("/list.opml", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(Document(), "text/x-opml");
        });
        // The last part of the path becomes the feed's title: /feeds/alpha is titled "alpha" while
        // the list calls it "Alpha". That difference lets a test tell the list's title from the
        // feed's.
        server.Http().Get(R"(/feeds/(\w+))", [](const httplib::Request& q, httplib::Response& r) {
            const std::string name = q.matches[1];
            // Three megabytes of feed.
            r.set_content(Rss(name, name == "big" ? 12000 : 1), "application/rss+xml");
        });
        server.Http().Get("/notafeed", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body>Not here</body></html>", "text/html");
        });
        // Holds the answer back, so that a test can cancel, lose the network or close the import
        // while the transfer is still under way.
        server.Http().Get("/stall", [this](const httplib::Request&, httplib::Response& r) {
            server.Stall(10000);
            r.set_content(Document(), "text/x-opml");
        });
        // The handlers are registered before the server starts, so no request can meet a missing
        // route.
        ASSERT_TRUE(server.Start());
        run = std::make_unique<OpmlWebImport>(model, session.Settings(), session.Connections());
        run->SetListener(&listener);
    }
    // Ends the import while everything it refers to still exists. A test that has already reset it
    // loses nothing, as resetting an empty pointer does nothing.
    void TearDown() override { run.reset(); }

    std::string Base() const { return server.Url(QString()).toStdString(); }
    // Eight channels, two of them inside nested outlines, so that the row order proves a
    // depth-first walk: Beta, two levels down, must still come before Subscribed. "/missing" has
    // no handler and therefore gets a 404, while "/notafeed" answers with HTML.
    std::string Document() const
    {
        const auto channel = [this](const char* text, const char* path) {
            return std::string("<outline type=\"rss\" text=\"") + text + "\" xmlUrl=\"" + Base() + path
                + "\"/>";
        };
        return "<?xml version=\"1.0\"?><opml version=\"2.0\"><head><title>Directory</title></head><body>"
               "<outline text=\"Talk\">"
            + channel("Alpha", "/feeds/alpha") + "<outline text=\"Inner\">" + channel("Beta", "/feeds/beta")
            + "</outline></outline>" + channel("Subscribed", "/feeds/subscribed")
            + channel("Alpha again", "/feeds/alpha") + channel("Subscribed", "/feeds/other")
            + channel("Broken", "/missing") + channel("Not a feed", "/notafeed")
            + channel("Big", "/feeds/big") + "</body></opml>";
    }

    // Subscribes a channel directly in the store, without any download, and saves the tree. Tests
    // call it before searching, so the list can mark the row that has this address.
    void SubscribeTo(const QString& title, const QString& path)
    {
        auto entry = std::make_unique<ChannelEntry>();
        entry->title = title;
        entry->xmlUrl = server.Url(path);
        entry->kind = EntryKindChannel;
        auto record = Channel::ForNewEntry(std::move(entry), session.Settings().GetXmlPath());
        ASSERT_TRUE(model.AddChannel(record));
        ASSERT_TRUE(model.SaveTree());
    }

    /// Waits until a started step's end is told, settled, as the screen hears it.
    void Settle(OpmlWebImport::Begin begin)
    {
        // Waiting makes sense only for a step that has started; a Settled step has its result on
        // return. A failed ASSERT here leaves only this helper, and the calling test goes on.
        ASSERT_EQ(begin, OpmlWebImport::Begin::Started);
        ASSERT_TRUE(WaitUntil([this] { return done; }));
        // Cleared for the next step, which would otherwise seem to have ended before it ran.
        done = false;
    }
    // Fills the list and checks that no report is left over, so whatever a test takes next comes
    // from its own step.
    void SearchList()
    {
        Settle(run->Search(server.Url(QStringLiteral("/list.opml"))));
        ASSERT_EQ(run->Rows().size(), 8u);
        ASSERT_TRUE(run->TakeReports().empty());
    }
    // Looks for the temporary file a fetch is written to, which must be gone however a step ends.
    bool TempFileLeft() { return FileSystem::Exists(TempFeedCachePath(session.Settings().GetXmlPath())); }

    TempDevice device;
    TestSession session {device};
    SubscriptionStore& model = session.Subscriptions();
    LoopbackServer server;
    // Set by the listener when a step ends and cleared by Settle, so each wait sees its own step.
    bool done = false;
    JobCallbacks<OpmlWebImport> listener {[this](OpmlWebImport&) { done = true; }};
    std::unique_ptr<OpmlWebImport> run;
};

TEST(OpmlWebImportSearch, NeedsMoreThanTheSchemeAfterTrimming)
{
    for (const char* off : {"", "http://", "  http://  ", "file://", "abc"})
        EXPECT_FALSE(OpmlWebImport::SearchEnabled(QString::fromUtf8(off))) << off;
    for (const char* on : {"http://a", " https:// ", "file://\\x"})
        EXPECT_TRUE(OpmlWebImport::SearchEnabled(QString::fromUtf8(on))) << on;
    EXPECT_EQ(OpmlWebImport::kStartUrl, QStringLiteral("http://"));
}

// Looks at the import both while the search runs and after it ends, then checks the rows it
// produced.
TEST_F(OpmlWebImportTest, SearchListsTheChannelsDepthFirstAndMarksSubscribedOnes)
{
    SubscribeTo(QStringLiteral("Subscribed"), QStringLiteral("/feeds/subscribed"));
    ASSERT_EQ(run->Search(server.Url(QStringLiteral("/list.opml"))), OpmlWebImport::Begin::Started);
    EXPECT_TRUE(run->IsBusy());
    EXPECT_EQ(WaitCursor::Count(), 1);
    // A second search during the first is turned away without a wait of its own; the single Settle
    // below covers the one that runs.
    EXPECT_EQ(run->Search(server.Url(QStringLiteral("/list.opml"))), OpmlWebImport::Begin::Ignored);
    Settle(OpmlWebImport::Begin::Started);

    EXPECT_EQ(Titles(*run),
        (QStringList {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Subscribed"),
            QStringLiteral("Alpha again"), QStringLiteral("Subscribed"), QStringLiteral("Broken"),
            QStringLiteral("Not a feed"), QStringLiteral("Big")}));
    // Only row 2 is marked. Row 4 has the same title, "Subscribed", but another address, so the
    // mark follows the address and not the title.
    EXPECT_EQ(Images(*run), (std::vector<int> {0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(run->TakeReports().empty());
    EXPECT_FALSE(run->IsBusy());
    EXPECT_EQ(WaitCursor::Count(), 0);
    EXPECT_FALSE(TempFileLeft());
    EXPECT_TRUE(run->CanAdd(Alpha));
    EXPECT_FALSE(run->CanAdd(Subscribed));
    // Stops the test here if there is no document, since the next line dereferences it.
    ASSERT_TRUE(run->Document());
    EXPECT_EQ(run->Document()->title, QStringLiteral("Directory"));
}

// Follows one channel from the list to the pending ones, then tries three rows that clash with a
// pending or a subscribed channel.
TEST_F(OpmlWebImportTest, AddFetchesTheFeedIntoItsCacheAndTheSameChannelTwiceIsRefused)
{
    SubscribeTo(QStringLiteral("Subscribed"), QStringLiteral("/feeds/subscribed"));
    SearchList();
    Settle(run->Add(Alpha));
    EXPECT_EQ(Texts(run->TakeReports()), QStringList {QStringLiteral("info: \"Alpha\" added.")});
    EXPECT_EQ(run->Rows()[Alpha].image, OpmlWebImport::RowSubscribed);
    EXPECT_FALSE(run->CanAdd(Alpha));
    ASSERT_EQ(run->PendingCount(), 1);
    const Channel& added = *run->Pending().front();
    // The entry keeps the title from the list, "Alpha"; the parsed feed below carries its own,
    // "alpha".
    EXPECT_EQ(added.entry->title, QStringLiteral("Alpha"));
    EXPECT_TRUE(added.entry->children.empty());
    ASSERT_TRUE(added.feed);
    EXPECT_EQ(added.feed->title, QStringLiteral("alpha"));
    EXPECT_TRUE(FileSystem::IsFile(added.CachePath()));
    EXPECT_FALSE(TempFileLeft());
    // Nothing is subscribed before the visit ends.
    EXPECT_EQ(model.Index().FindChannelByUrl(added.entry->xmlUrl), nullptr);

    // The same address again, and a title whose cached file is taken by a
    // subscribed channel.
    const int hits = server.Hits();
    // Alpha and AlphaAgain share the address of the pending channel, so pending channels count as
    // existing too. SubscribedTitle has a new address and clashes only through its title's cache
    // file.
    for (int row : {int(Alpha), int(AlphaAgain), int(SubscribedTitle)}) {
        // Refusals are settled on return, so there is nothing to wait for, and the reason can be
        // read at once.
        EXPECT_EQ(run->Add(row), OpmlWebImport::Begin::Settled) << row;
        EXPECT_EQ(run->LastRefusal(), OpmlWebImport::Refusal::Exists);
        EXPECT_EQ(Texts(run->TakeReports()),
            QStringList {QStringLiteral("error: This channel (URL) already exists.")});
    }
    EXPECT_EQ(server.Hits(), hits);
    EXPECT_EQ(run->PendingCount(), 1);
    EXPECT_EQ(WaitCursor::Count(), 0);
    EXPECT_FALSE(run->IsBusy());
}

// Each case fails after a real request, so the row is marked and can't be added again, and nothing
// stays pending.
TEST_F(OpmlWebImportTest, AFailedAddMarksItsRowAndNamesTheAddress)
{
    SearchList();
    // "Unsupported URL" only for an answer that is not a feed; a refused
    // fetch names its cause.
    const std::pair<int, QString> cases[] = {
        {int(Broken),
            QStringLiteral("Cannot add the channel\r\n\"%1\"\r\nThe server answered 404 Not Found")},
        {int(NotAFeed), QStringLiteral("Unsupported URL\r\n\"%1\"\r\nThe page is HTML, not a feed")},
    };
    for (const auto& [row, text] : cases) {
        Settle(run->Add(row));
        EXPECT_EQ(Texts(run->TakeReports()),
            QStringList {QStringLiteral("error: ") + text.arg(run->Rows()[size_t(row)].entry->xmlUrl)});
        EXPECT_EQ(run->Rows()[size_t(row)].image, OpmlWebImport::RowFailed);
        EXPECT_FALSE(run->CanAdd(row));
    }
    EXPECT_EQ(run->PendingCount(), 0);
    EXPECT_FALSE(TempFileLeft());
    // Lists the whole cache directory, so a stray file under any name is noticed. Only the
    // subscription list itself may remain.
    QStringList left = QDir(device.Host(session.Settings().GetXmlPath())).entryList(QDir::Files);
    left.removeAll(QStringLiteral("Podcasts.opml"));
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

// The feed is about 3.2 million bytes. Its size on disk is compared with a freshly built copy, and
// its item count with 12000, so neither the file nor the parsed feed may be cut short.
TEST_F(OpmlWebImportTest, AFeedOverOneMebibyteIsKeptWhole)
{
    SearchList();
    Settle(run->Add(Big));
    EXPECT_EQ(Texts(run->TakeReports()), QStringList {QStringLiteral("info: \"Big\" added.")});
    ASSERT_EQ(run->PendingCount(), 1);
    // The cache path is a device path; Host turns it into one that Qt can open on the test
    // machine.
    const auto size = QFileInfo(device.Host(run->Pending().front()->CachePath())).size();
    EXPECT_EQ(size, qint64(Rss("big", 12000).size()));
    EXPECT_GT(size, qint64(1048576));
    ASSERT_TRUE(run->Pending().front()->feed);
    EXPECT_EQ(run->Pending().front()->feed->items.size(), 12000u);
}

// Cancelling only asks the transfer to stop: the import stays in its cancelling state until the
// end is told through the listener. A second cancel meanwhile returns false.
TEST_F(OpmlWebImportTest, CancelDuringATransferIsSilentAndLeavesNothing)
{
    SearchList();
    ASSERT_EQ(run->Search(server.Url(QStringLiteral("/stall"))), OpmlWebImport::Begin::Started);
    EXPECT_TRUE(run->CancelTransfer());
    EXPECT_TRUE(run->IsCancelling());
    EXPECT_FALSE(run->CancelTransfer());
    Settle(OpmlWebImport::Begin::Started);
    EXPECT_TRUE(run->TakeReports().empty());
    EXPECT_FALSE(run->IsBusy());
    EXPECT_FALSE(run->IsCancelling());
    // A search replaces the rows only when it has a result, so a cancelled one leaves the eight
    // found earlier.
    EXPECT_EQ(run->Rows().size(), 8u) << "the list found before stays";
    EXPECT_EQ(WaitCursor::Count(), 0);
    EXPECT_FALSE(TempFileLeft());
    EXPECT_FALSE(run->CancelTransfer()); // nothing runs
}

// Works like a cancel, except that the user is told why. Only the first notice counts, so the loss
// is reported once.
TEST_F(OpmlWebImportTest, LosingTheNetworkWhileFetchingSaysSoAndTheNextSearchWorks)
{
    ASSERT_EQ(run->Search(server.Url(QStringLiteral("/stall"))), OpmlWebImport::Begin::Started);
    EXPECT_TRUE(run->OnNetworkLost());
    EXPECT_FALSE(run->OnNetworkLost());
    Settle(OpmlWebImport::Begin::Started);
    EXPECT_EQ(Texts(run->TakeReports()),
        QStringList {QStringLiteral("error: The device is disconnected from the network.")});
    EXPECT_TRUE(run->WentOffline());
    EXPECT_FALSE(run->IsBusy());
    EXPECT_EQ(WaitCursor::Count(), 0);
    EXPECT_FALSE(TempFileLeft());
    EXPECT_FALSE(run->OnNetworkLost()); // nothing runs

    // The test tells only the import of the loss and not the connection manager, so a new search
    // can start, and it clears the offline state.
    SearchList();
    EXPECT_FALSE(run->WentOffline());
}

// A file address is read at once and ends as Settled without the listener, whereas web addresses
// and adding are refused before any request.
TEST_F(OpmlWebImportTest, WithoutNetworkOnlyFileAddressesAreRead)
{
    device.WriteFile(
        QStringLiteral("\\My Documents\\Podcasts\\list one.opml"), QByteArray::fromStdString(Document()));
    session.Connections().OnReachabilityChanged(Reachability::Disconnected);
    const int hits = server.Hits();

    EXPECT_EQ(run->Search(server.Url(QStringLiteral("/list.opml"))), OpmlWebImport::Begin::Settled);
    EXPECT_EQ(run->LastRefusal(), OpmlWebImport::Refusal::Offline);
    EXPECT_TRUE(run->WentOffline());
    EXPECT_EQ(Texts(run->TakeReports()),
        QStringList {
            QStringLiteral("error: Unable to connect. Check that your device is turned on and the settings "
                           "are correct. If the service is available, please try again.")});

    // Two spellings of the same file: a capital scheme with backslashes and plain blanks, and a
    // third slash with forward slashes and %20 for blanks.
    for (const char* url : {"FILE://\\My Documents\\Podcasts\\list one.opml",
             "file:///My%20Documents/Podcasts/list%20one.opml"}) {
        EXPECT_EQ(run->Search(QString::fromUtf8(url)), OpmlWebImport::Begin::Settled) << url;
        EXPECT_TRUE(run->TakeReports().empty());
        EXPECT_EQ(run->Rows().size(), 8u);
    }
    EXPECT_EQ(
        run->Search(QStringLiteral("file://\\My Documents\\missing.opml")), OpmlWebImport::Begin::Settled);
    EXPECT_EQ(run->LastRefusal(), OpmlWebImport::Refusal::FileNotFound);
    EXPECT_EQ(Texts(run->TakeReports()), QStringList {QStringLiteral("error: File not found.")});
    // The missing file leaves the list from the last successful read in place.
    EXPECT_EQ(run->Rows().size(), 8u);

    // Adding needs the network.
    EXPECT_EQ(run->Add(Alpha), OpmlWebImport::Begin::Settled);
    EXPECT_EQ(run->LastRefusal(), OpmlWebImport::Refusal::Offline);
    EXPECT_EQ(run->TakeReports().size(), 1u);
    // The row is not marked as failed, because its address was never tried.
    EXPECT_EQ(run->Rows()[Alpha].image, OpmlWebImport::RowNotSubscribed);
    EXPECT_EQ(server.Hits(), hits);
    EXPECT_EQ(WaitCursor::Count(), 0);
}

// An answer that arrives but isn't OPML counts as a finished search with no result: it gives an
// information, not an error, and empties the list, unlike a cancelled search.
TEST_F(OpmlWebImportTest, ADocumentThatIsNotOpmlHasNoMatches)
{
    SearchList();
    Settle(run->Search(server.Url(QStringLiteral("/notafeed"))));
    EXPECT_EQ(Texts(run->TakeReports()), QStringList {QStringLiteral("info: No matches found.")});
    EXPECT_TRUE(run->Rows().empty());
    EXPECT_EQ(run->DocumentFailure(), OpmlReadFailure::NotOpml);
    // An unsupported scheme is refused on the spot, with the address in the text.
    EXPECT_EQ(run->Search(QStringLiteral("ftp://example.org/list.opml")), OpmlWebImport::Begin::Settled);
    EXPECT_EQ(Texts(run->TakeReports()),
        QStringList {QStringLiteral("error: Unsupported URL\r\n\"ftp://example.org/list.opml\"")});
}

// Cancel at the end asks about the added channels: No drops them with their
// cached files, Yes (or Done) subscribes them all and saves once.
TEST_F(OpmlWebImportTest, TheAddedChannelsAreSubscribedAtTheEndUnlessDropped)
{
    const QByteArray before
        = FileSystem::ReadAll(session.Settings().GetSubscriptionFilePath()).value_or("<none>");
    // No runs first, while the store is still empty; the Yes pass then subscribes the same three
    // channels for good.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "Yes" : "No");
        run = std::make_unique<OpmlWebImport>(model, session.Settings(), session.Connections());
        run->SetListener(&listener);
        SearchList();
        for (int row : {int(Alpha), int(Beta), int(Big)})
            Settle(run->Add(row));
        run->TakeReports();
        ASSERT_EQ(run->PendingCount(), 3);
        EXPECT_EQ(run->PendingQuestion(),
            QStringLiteral("\"3\" feed(s) exist for adding.\r\nClick Yes to add channels"));
        // The paths are copied because the pending channels are gone by the time the files are
        // checked.
        QStringList caches;
        for (const auto& record : run->Pending())
            caches << record->CachePath();
        if (!keep)
            run->DiscardPending();
        // After a discard nothing is pending, and the call returns an outcome with no text and
        // leaves the subscription file as it was.
        const OpmlWebImport::Outcome outcome = run->SubscribePending();
        for (const QString& cache : caches)
            EXPECT_EQ(FileSystem::IsFile(cache), keep) << cache.toStdString();
        if (!keep) {
            EXPECT_TRUE(outcome.text.isEmpty());
            EXPECT_TRUE(model.Channels().empty());
            EXPECT_EQ(
                FileSystem::ReadAll(session.Settings().GetSubscriptionFilePath()).value_or("<none>"), before);
            continue;
        }
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.added, 3);
        EXPECT_EQ(outcome.text, QStringLiteral("\"3\" channel(s) added."));
        EXPECT_TRUE(run->Pending().empty());
        // Loads the tree again from disk, so the three channels found next were really saved and
        // not just held in memory.
        ASSERT_TRUE(model.LoadTree(QString()));
        ASSERT_EQ(model.Channels().size(), 3u);
        for (const auto& channel : model.Channels())
            EXPECT_EQ(model.ChannelStatus(channel.get()), ChannelStatusAvailable);
    }
}

// Subscribing is all or nothing: when the save fails, the channels leave the store and the tree
// again, and their cached files are deleted.
TEST_F(OpmlWebImportTest, AFailedSaveAtTheEndIsAFailureAndLeavesNoCache)
{
    SearchList();
    Settle(run->Add(Alpha));
    const QString cache = run->Pending().front()->CachePath();
    const QString file = device.Host(session.Settings().GetSubscriptionFilePath());
    QFile::remove(file);
    // Puts a directory with something in it where the subscription file belongs, so the save can
    // neither write the file nor replace it.
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/blocker")));

    const OpmlWebImport::Outcome outcome = run->SubscribePending();
    EXPECT_TRUE(outcome.error);
    EXPECT_EQ(outcome.added, 0);
    EXPECT_EQ(outcome.text, QStringLiteral("The subscriptions could not be saved, so no channel was added."));
    EXPECT_TRUE(model.Channels().empty());
    EXPECT_TRUE(model.Tree()->entries.empty());
    EXPECT_FALSE(FileSystem::Exists(cache));
}

// Destroying the import has to clean up two things at once: a channel that is still pending and a
// transfer that is still running.
TEST_F(OpmlWebImportTest, ChannelsNotHandedOverGoWithTheirCachedFiles)
{
    SearchList();
    Settle(run->Add(Beta));
    // Copied before the reset, which destroys the channel that knows the path.
    const QString cache = run->Pending().front()->CachePath();
    ASSERT_TRUE(FileSystem::IsFile(cache));
    ASSERT_EQ(run->Search(server.Url(QStringLiteral("/stall"))), OpmlWebImport::Begin::Started);
    run.reset(); // the screen closed while fetching
    EXPECT_FALSE(FileSystem::Exists(cache));
    EXPECT_FALSE(TempFileLeft());
    EXPECT_EQ(WaitCursor::Count(), 0);
}

} // namespace
