// SPDX-License-Identifier: MIT
#include "subscriptions/SubscriptionStore.h"

#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "platform/FileSystem.h"
#include "settings/CSettings.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/OpmlReader.h"
#include "subscriptions/TreeText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using platform::FileSystem;

QString Fixture(const char* name) { return QStringLiteral(TEST_DATA_DIR "/opml/") + QLatin1String(name); }

// A fixture that can't be opened comes back as empty bytes, not as a failure; a test that would
// pass on empty input must check for that itself.
QByteArray ReadFixture(const char* name)
{
    QFile f(Fixture(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The feed's title differs from the channel titles used in the tests, so a check can tell the
// loaded feed from the subscription entry. It holds exactly one item.
const QByteArray kFeed = "<rss version=\"2.0\"><channel><title>Cached</title>"
                         "<item><title>One</title></item></channel></rss>";

// The kind follows from the address: an empty xmlUrl makes a folder, shown as [1] in the tree
// dumps, and a non-empty one a channel, shown as [2].
std::unique_ptr<ChannelEntry> Entry(const QString& title, const QString& xmlUrl, const QString& flags = {})
{
    auto e = std::make_unique<ChannelEntry>();
    e->title = title;
    e->xmlUrl = xmlUrl;
    e->flags = flags;
    e->kind = ChannelEntry::KindFor(xmlUrl);
    return e;
}

// Gives the titles in the order of Channels(), which is sorted; checks of the order in the file go
// through Tree()->entries instead.
QStringList Titles(const SubscriptionStore& model)
{
    QStringList titles;
    for (const auto& c : model.Channels())
        titles << c->entry->title;
    return titles;
}

// Gives each test its own device, session and store. Tests prepare files on the device, drive the
// store, then compare its list, its tree and the bytes of the subscription file.
class SubscriptionStoreTest : public testing::Test {
protected:
    // The subscription and cache paths used by the helpers are asked of the settings, so these are
    // loaded first, and a failure ends the test here.
    void SetUp() override { ASSERT_TRUE(session.Settings().Load()); }

    QString SubscriptionFile() { return session.Settings().GetSubscriptionFilePath(); }
    void WriteSubscriptions(const QByteArray& bytes) { device.WriteFile(SubscriptionFile(), bytes); }
    QByteArray Subscriptions() { return FileSystem::ReadAll(SubscriptionFile()).value_or("<none>"); }
    // The cache path is derived from the title, so the title must be spelled as in the entry:
    // "News: Daily" leads to the file name "News_ Daily".
    void WriteCache(const QString& title)
    {
        device.WriteFile(FeedCachePath(session.Settings().GetXmlPath(), ChannelFileName(title)), kFeed);
    }

    /// A model on an empty tree holding the given channels, added in order.
    void LoadChannels(const QStringList& titles)
    {
        // The empty seed path keeps the shipped list out, so the tree holds just the given titles.
        // A failed ASSERT in this helper leaves only the helper, not the calling test.
        ASSERT_TRUE(model.LoadTree(QString()));
        for (const QString& t : titles) {
            auto record = Channel::ForNewEntry(
                Entry(t, QStringLiteral("http://example.org/") + t), session.Settings().GetXmlPath());
            ASSERT_TRUE(model.AddChannel(record));
        }
    }

    // The order of these members matters: the session is built on the device, and the store
    // reference is taken from the session. Destruction runs the other way, so the device outlives
    // the session.
    TempDevice device;
    TestSession session {device};
    SubscriptionStore& model = session.Subscriptions();
};

TEST_F(SubscriptionStoreTest, MissingFileWithoutSeedGivesAnEmptyTreeThatTheFirstSaveWrites)
{
    // An empty seed path turns seeding off, and the load still succeeds: no file counts as an
    // empty list, not as an error.
    ASSERT_TRUE(model.LoadTree(QString()));
    ASSERT_TRUE(model.Tree());
    EXPECT_TRUE(model.Tree()->entries.empty());
    EXPECT_TRUE(model.Channels().empty());
    // Loading alone must not create the file; only the save below does.
    EXPECT_FALSE(FileSystem::Exists(SubscriptionFile()));

    ASSERT_TRUE(model.SaveTree());
    const QByteArray written = Subscriptions();
    EXPECT_TRUE(written.contains("<opml>\n")) << written.constData();
    EXPECT_TRUE(written.contains("<body/>"));
}

TEST_F(SubscriptionStoreTest, MissingFileIsSeededFromTheShippedList)
{
    ASSERT_TRUE(model.LoadTree());
    QFile shipped(SubscriptionStore::ShippedSeedFile());
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    // The seed is already on the device, byte for byte, after the load and without any SaveTree().
    EXPECT_EQ(Subscriptions(), shipped.readAll());
    ASSERT_FALSE(model.Channels().empty());
    for (const auto& c : model.Channels()) {
        EXPECT_TRUE(c->entry->xmlUrl.startsWith(QLatin1String("https://"))) << c->entry->xmlUrl.toStdString();
        // Nothing has been cached on the fresh device, so a seeded channel starts out as never
        // fetched.
        EXPECT_EQ(model.ChannelStatus(c.get()), ChannelStatusNeverFetched);
    }
}

TEST_F(SubscriptionStoreTest, AnExistingFileIsNeverReplacedByTheSeed)
{
    const QByteArray mine = ReadFixture("no_head.opml");
    WriteSubscriptions(mine);
    ASSERT_TRUE(model.LoadTree(Fixture("folder_with_channels.opml")));
    // The bytes are compared, not just the titles, so a load that rewrote the same list in another
    // format would fail too.
    EXPECT_EQ(Subscriptions(), mine);
    EXPECT_EQ(Titles(model), QStringList {QStringLiteral("Headless")});
}

TEST_F(SubscriptionStoreTest, AnUnreadableFileLeavesNoTreeAndIsNeverOverwritten)
{
    WriteSubscriptions("<not-opml>garbage");
    // LoadTree() returns true even though the file can't be read as OPML. Callers have to look at
    // Tree() to learn whether there is anything to work on.
    ASSERT_TRUE(model.LoadTree());
    EXPECT_FALSE(model.Tree());
    EXPECT_TRUE(model.Channels().empty());

    auto record = Channel::ForNewEntry(Entry(QStringLiteral("New"), QStringLiteral("http://example.org/new")),
        session.Settings().GetXmlPath());
    // Without a tree there is nothing to add to. A record accepted here could lead to a save that
    // replaces the user's file with a nearly empty one.
    EXPECT_FALSE(model.AddChannel(record));
    EXPECT_TRUE(record) << "a refused record stays with the caller";
    auto imported = OpmlReader::ReadHostFile(Fixture("folder_with_channels.opml"));
    ASSERT_TRUE(imported);
    EXPECT_EQ(model.ImportEntries(imported->entries, true), 0);
    EXPECT_FALSE(model.SaveTree());
    // This is the rule the refusals above protect: the unreadable bytes stay as they are, so the
    // user can still repair them by hand.
    EXPECT_EQ(Subscriptions(), QByteArray("<not-opml>garbage"));
}

TEST_F(SubscriptionStoreTest, ChannelsInsideFoldersAreKeptAndSavedButNotListed)
{
    WriteSubscriptions(ReadFixture("folder_with_channels.opml"));
    ASSERT_TRUE(model.LoadTree(QString()));
    ASSERT_TRUE(model.Tree());
    EXPECT_EQ(Titles(model), (QStringList {QStringLiteral("Top one"), QStringLiteral("Top two")}));
    // The dump covers nested entries as well, which the channel list above leaves out; that makes
    // it fit for comparing the tree before and after the save.
    const std::string before = EntryLines(model.Tree()->entries);

    ASSERT_TRUE(model.SaveTree());
    // Dropping the state in memory makes the next load show what the save wrote to the file.
    model.Reset();
    ASSERT_TRUE(model.LoadTree(QString()));
    ASSERT_TRUE(model.Tree());
    EXPECT_EQ(EntryLines(model.Tree()->entries), before);
    EXPECT_EQ(model.Tree()->version, QStringLiteral("1.0"));
}

TEST_F(SubscriptionStoreTest, ImportAppendsNewChannelsFlatAsCopiesInDocumentOrder)
{
    WriteSubscriptions(ReadFixture("folder_with_channels.opml"));
    ASSERT_TRUE(model.LoadTree(QString()));
    ASSERT_TRUE(model.Tree());
    // A second reading of the same document, independent of the store's tree, so the import works
    // on entries the store doesn't own.
    auto file = OpmlReader::ReadHostFile(Fixture("folder_with_channels.opml"));
    ASSERT_TRUE(file);
    const std::string fileBefore = EntryLines(file->entries);

    // Its top-level channels are subscribed already; the nested ones are not.
    EXPECT_EQ(model.ImportEntries(file->entries, true), 2);
    EXPECT_EQ(EntryLines(file->entries), fileBefore) << "copies leave the imported list alone";
    const auto& top = model.Tree()->entries;
    // The file has three top-level entries, two channels and a folder. The two imported channels
    // follow them, at positions 3 and 4, outside any folder.
    ASSERT_EQ(top.size(), 5u);
    EXPECT_EQ(top[3]->title, QStringLiteral("Nested one"));
    EXPECT_EQ(top[4]->title, QStringLiteral("Nested two"));
    EXPECT_EQ(top[4]->flags, QStringLiteral("sync;"));
    // A counter of 0 shows that the entry was attached to a channel record; entries refused by
    // AttachEntry() keep -1.
    EXPECT_EQ(top[4]->counter, 0);
    EXPECT_TRUE(top[4]->children.empty());
    // The tree appends while the list sorts, so the imported channels come last in the tree yet
    // first here.
    EXPECT_EQ(Titles(model),
        (QStringList {QStringLiteral("Nested one"), QStringLiteral("Nested two"), QStringLiteral("Top one"),
            QStringLiteral("Top two")}));

    // After the first import all four channels are known, so repeating it adds nothing.
    EXPECT_EQ(model.ImportEntries(file->entries, true), 0);
}

TEST_F(SubscriptionStoreTest, ImportCountsEntriesAddedEarlierInTheSameImportAsExisting)
{
    ASSERT_TRUE(model.LoadTree(QString()));
    std::vector<std::unique_ptr<ChannelEntry>> list;
    list.push_back(Entry(QStringLiteral("Same"), QStringLiteral("http://example.org/a")));
    auto folder = Entry(QStringLiteral("Folder"), QString());
    folder->children.push_back(Entry(QStringLiteral("Other title"), QStringLiteral("http://example.org/a")));
    folder->children.push_back(Entry(QStringLiteral("Same"), QStringLiteral("http://example.org/b")));
    folder->children.push_back(Entry(QStringLiteral("Fresh"), QStringLiteral("http://example.org/c")));
    list.push_back(std::move(folder));

    // "Same" is taken first. "Other title" then repeats its address and the second "Same" its
    // title, so both are refused, and "Fresh" makes the count 2. The false asks for the entries
    // themselves instead of copies.
    EXPECT_EQ(model.ImportEntries(list, false), 2);
    EXPECT_EQ(EntryLines(model.Tree()->entries),
        "Same [2] xml=http://example.org/a\n"
        "Fresh [2] xml=http://example.org/c");
    // Without copies the taken entries leave the list; the rest stays.
    EXPECT_EQ(EntryLines(list),
        "Folder [1]\n"
        "  Other title [2] xml=http://example.org/a\n"
        "  Same [2] xml=http://example.org/b");
}

TEST_F(SubscriptionStoreTest, ImportTakesAChannelSharingACachedFileNameAsSubscribed)
{
    LoadChannels({QStringLiteral("News: Daily")});
    std::vector<std::unique_ptr<ChannelEntry>> list;
    // "News? Daily" would be cached as "News_ Daily.xml" too, over the
    // subscribed channel's feed.
    list.push_back(Entry(QStringLiteral("News? Daily"), QStringLiteral("http://other.example/a")));
    // Scheme and host are compared without regard to case, so this is the address of the
    // subscribed channel in another spelling and is refused in spite of its new title.
    list.push_back(Entry(QStringLiteral("Elsewhere"), QStringLiteral("HTTP://EXAMPLE.ORG/News: Daily")));
    // The path is compared with case: "news: daily" differs from "News: Daily", which makes this a
    // new address and the single entry that is imported.
    list.push_back(Entry(QStringLiteral("Elsewhere too"), QStringLiteral("http://example.org/news: daily")));
    EXPECT_EQ(model.ImportEntries(list, true), 1);
    EXPECT_EQ(Titles(model), (QStringList {QStringLiteral("Elsewhere too"), QStringLiteral("News: Daily")}));
}

// The look-ups are indexes: they must follow every change of the list and
// still give the first match in list order.
TEST_F(SubscriptionStoreTest, LookUpsFollowAddDeleteRebuildAndWithdraw)
{
    WriteSubscriptions("<opml><body>"
                       "<outline title=\"beta\" xmlUrl=\"http://example.org/same\"/>"
                       "<outline title=\"Alpha\" xmlUrl=\"HTTP://Example.ORG/same\"/>"
                       "<outline title=\"alpha\" xmlUrl=\"http://example.org/lower\"/>"
                       "</body></opml>");
    ASSERT_TRUE(model.LoadTree(QString()));
    // The newest first among equal titles: attaching order is not list order.
    ASSERT_EQ(Titles(model),
        (QStringList {QStringLiteral("alpha"), QStringLiteral("Alpha"), QStringLiteral("beta")}));
    Channel* lower = model.Channels()[0].get();
    Channel* upper = model.Channels()[1].get();
    Channel* beta = model.Channels()[2].get();
    // Both "beta" and "Alpha" have this address, as the case of the host doesn't count. "Alpha"
    // wins because it stands earlier in the list, though it comes later in the file.
    EXPECT_EQ(model.Index().FindChannelByUrl(QStringLiteral("http://example.org/same")), upper);
    // The address matches the record at position 0 and the title the one at position 2; the
    // earlier one is returned.
    EXPECT_EQ(model.Index().FindChannelByUrlOrTitle(
                  QStringLiteral("http://example.org/lower"), QStringLiteral("beta")),
        lower);
    // The address does not take precedence over the title: it matches position 1, the title
    // matches position 0, and the title's record wins.
    EXPECT_EQ(model.Index().FindChannelByUrlOrTitle(
                  QStringLiteral("http://example.org/same"), QStringLiteral("alpha")),
        lower);
    // Here the address matches position 1 and the title position 2, so the result comes from the
    // address this time.
    EXPECT_EQ(model.Index().FindChannelByUrlOrTitle(
                  QStringLiteral("http://example.org/same"), QStringLiteral("beta")),
        upper);
    EXPECT_EQ(model.Index().FindChannelByTitle(QStringLiteral("alpha")), lower);

    // From here on the pointer serves only as a value to search for; it must not be followed any
    // more.
    ASSERT_TRUE(model.DeleteChannel(upper));
    // The address stays in the index for the other channel that has it. Removing the whole key
    // with the deleted record would lose "beta".
    EXPECT_EQ(model.Index().FindChannelByUrl(QStringLiteral("http://example.org/same")), beta);
    EXPECT_EQ(model.Index().FindChannelByTitle(QStringLiteral("Alpha")), nullptr);
    EXPECT_EQ(model.Index().FindChannelByFileName(QStringLiteral("Alpha")), nullptr);
    EXPECT_FALSE(model.IsListed(upper));

    // WithdrawEntriesAfter() needs the number of tree entries from before the import, so it has to
    // be noted now.
    const std::size_t before = model.Tree()->entries.size();
    std::vector<std::unique_ptr<ChannelEntry>> list;
    list.push_back(Entry(QStringLiteral("Alpha"), QStringLiteral("http://example.org/new")));
    list.push_back(Entry(QStringLiteral("Gamma"), QStringLiteral("http://example.org/gamma")));
    // "Alpha" counts as new although "alpha" is still subscribed, because titles are matched with
    // case.
    ASSERT_EQ(model.ImportEntries(list, true), 2);
    Channel* gamma = model.Index().FindChannelByFileName(QStringLiteral("Gamma"));
    ASSERT_TRUE(gamma);
    EXPECT_EQ(model.Index().FindChannelByTitle(QStringLiteral("Alpha"))->entry->xmlUrl,
        QStringLiteral("http://example.org/new"));

    // An import whose save failed is taken back: records, entries, look-ups.
    EXPECT_EQ(model.WithdrawEntriesAfter(before), 2);
    EXPECT_EQ(model.Tree()->entries.size(), before);
    EXPECT_EQ(Titles(model), (QStringList {QStringLiteral("alpha"), QStringLiteral("beta")}));
    EXPECT_EQ(model.Index().FindChannelByUrl(QStringLiteral("http://example.org/gamma")), nullptr);
    // Only the imported "Alpha" is gone; "alpha" is still listed above.
    EXPECT_EQ(model.Index().FindChannelByTitle(QStringLiteral("Alpha")), nullptr);

    model.BuildChannelList();
    // The record is looked up again after the rebuild instead of reusing the earlier pointer, and
    // the next check ties it to the current list.
    Channel* rebuilt = model.Index().FindChannelByTitle(QStringLiteral("alpha"));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt, model.Channels().front().get());
    // Reset() has to clear the indexes along with the list, or they would go on handing out
    // records that no longer belong to it.
    model.Reset();
    EXPECT_EQ(model.Index().FindChannelByTitle(QStringLiteral("alpha")), nullptr);
}

TEST_F(SubscriptionStoreTest, ListIsInTitleOrderWithTheNewestFirstAmongEqualTitles)
{
    LoadChannels(
        {QStringLiteral("beta"), QStringLiteral("alpha"), QStringLiteral("Gamma"), QStringLiteral("Alpha")});
    // Case is ignored when sorting, so "Alpha" and "alpha" rank equal; "Alpha" was added last and
    // therefore stands first.
    EXPECT_EQ(Titles(model),
        (QStringList {QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("beta"),
            QStringLiteral("Gamma")}));
    // The tree keeps the order of addition.
    EXPECT_EQ(model.Tree()->entries[3]->title, QStringLiteral("Alpha"));
}

TEST_F(SubscriptionStoreTest, AnInvalidMarkerGoesWhenTheCachedFeedExists)
{
    // The cached file has to exist before the load, since the load decides whether an invalid
    // marker is still justified.
    WriteCache(QStringLiteral("Fetched"));
    WriteSubscriptions(
        "<opml version=\"1.0\"><head/><body>"
        "<outline title=\"Fetched\" xmlUrl=\"http://example.org/f\" tobrinFlag=\"invalid;sync;invalid;\"/>"
        "<outline title=\"Never\" xmlUrl=\"http://example.org/n\" tobrinFlag=\"invalid;\"/>"
        "</body></opml>");
    ASSERT_TRUE(model.LoadTree(QString()));
    Channel* fetched = model.Index().FindChannelByTitle(QStringLiteral("Fetched"));
    Channel* never = model.Index().FindChannelByTitle(QStringLiteral("Never"));
    ASSERT_TRUE(fetched && never);
    EXPECT_TRUE(fetched->valid);
    EXPECT_TRUE(fetched->syncMark);
    // Both "invalid;" markers are removed, not just the first, and the "sync;" between them
    // survives.
    EXPECT_EQ(fetched->entry->flags, QStringLiteral("sync;"));
    EXPECT_FALSE(never->valid);
    EXPECT_EQ(never->entry->flags, QStringLiteral("invalid;"));
    // This channel has no cached file either, but the invalid mark outranks the never-fetched
    // status.
    EXPECT_EQ(model.ChannelStatus(never), ChannelStatusInvalid);

    ASSERT_TRUE(model.SaveTree());
    const QByteArray saved = Subscriptions();
    // The cleaned flags reach the file, so the stale marker doesn't return with the next load.
    EXPECT_TRUE(saved.contains("title=\"Fetched\" xmlUrl=\"http://example.org/f\" tobrinFlag=\"sync;\""));
    EXPECT_TRUE(saved.contains("title=\"Never\" xmlUrl=\"http://example.org/n\" tobrinFlag=\"invalid;\""));
}

TEST_F(SubscriptionStoreTest, SyncMarkIsAppendedOnceAndRemovedEverywhere)
{
    LoadChannels({QStringLiteral("Show")});
    Channel* show = model.Channels().front().get();
    // The flags are set behind the store's back to show that adding the sync marker appends and
    // leaves other markers alone.
    show->entry->flags = QStringLiteral("invalid;");
    EXPECT_TRUE(model.SetSyncMark(show, true));
    // The result tells whether anything changed. A second call with the same value reports false
    // and adds no second marker.
    EXPECT_FALSE(model.SetSyncMark(show, true));
    EXPECT_EQ(show->entry->flags, QStringLiteral("invalid;sync;"));
    EXPECT_EQ(model.ChannelStatus(show), ChannelStatusSync);

    // A hand-edited file may repeat a marker; one call must remove both copies, or the mark would
    // be back after the next load.
    show->entry->flags = QStringLiteral("sync;invalid;sync;");
    EXPECT_TRUE(model.SetSyncMark(show, false));
    EXPECT_EQ(show->entry->flags, QStringLiteral("invalid;"));
    EXPECT_FALSE(model.SetSyncMark(show, false));

    // This record is complete but was never added to the store. The refusal must also leave its
    // entry untouched.
    Channel stranger;
    ChannelEntry strangerEntry;
    stranger.entry = &strangerEntry;
    EXPECT_FALSE(model.SetSyncMark(&stranger, true)) << "only listed records";
    EXPECT_TRUE(strangerEntry.flags.isEmpty());
}

TEST_F(SubscriptionStoreTest, SetValidEditsTheInvalidMarker)
{
    LoadChannels({QStringLiteral("Show")});
    Channel* show = model.Channels().front().get();
    model.SetValid(show, false);
    // Repeating the call must not pile up markers, so the flags still hold a single "invalid;"
    // afterwards.
    model.SetValid(show, false);
    EXPECT_EQ(show->entry->flags, QStringLiteral("invalid;"));
    EXPECT_FALSE(show->valid);

    // Right after a feed is attached the mark is already set; the marker
    // still goes.
    show->valid = true;
    show->entry->flags = QStringLiteral("invalid;sync;invalid;");
    model.SetValid(show, true);
    EXPECT_EQ(show->entry->flags, QStringLiteral("sync;"));
    EXPECT_TRUE(show->valid);
}

TEST_F(SubscriptionStoreTest, StatusFollowsMarksFeedAndCachedFile)
{
    LoadChannels({QStringLiteral("Show")});
    Channel* show = model.Channels().front().get();
    EXPECT_EQ(model.ChannelStatus(show), ChannelStatusNeverFetched);
    WriteCache(QStringLiteral("Show"));
    // The status changed with no reload in between, so it is worked out from the file system when
    // asked, not remembered.
    EXPECT_EQ(model.ChannelStatus(show), ChannelStatusAvailable);
    show->valid = false;
    EXPECT_EQ(model.ChannelStatus(show), ChannelStatusInvalid);
    show->syncMark = true;
    // The sync mark wins although the channel is invalid as well. The order is sync, invalid,
    // cached file present, never fetched.
    EXPECT_EQ(model.ChannelStatus(show), ChannelStatusSync);

    // A record without an entry and a null pointer get the same answer, so callers need no check
    // of their own before asking.
    Channel detached;
    EXPECT_EQ(model.ChannelStatus(&detached), ChannelStatusNoEntry);
    EXPECT_EQ(model.ChannelStatus(nullptr), ChannelStatusNoEntry);
}

TEST_F(SubscriptionStoreTest, LoadFeedReplacesTheFeedOnlyWhenTheCachedFileParses)
{
    LoadChannels({QStringLiteral("Show")});
    Channel* show = model.Channels().front().get();
    EXPECT_FALSE(model.LoadFeed(show));
    EXPECT_FALSE(show->feed);

    WriteCache(QStringLiteral("Show"));
    // Marked invalid on purpose: the successful load that follows has to clear the mark.
    model.SetValid(show, false);
    ASSERT_TRUE(model.LoadFeed(show));
    ASSERT_TRUE(show->feed);
    EXPECT_EQ(show->feed->title, QStringLiteral("Cached"));
    EXPECT_EQ(show->feed->items.size(), 1u);
    EXPECT_TRUE(show->valid);
    EXPECT_EQ(model.ChannelStatus(show), ChannelStatusAvailable);

    // Well-formed XML, but a channel with neither title nor items; it doesn't count as a feed.
    device.WriteFile(show->CachePath(), "<rss><channel></channel></rss>");
    EXPECT_FALSE(model.LoadFeed(show));
    ASSERT_TRUE(show->feed) << "a failed load keeps the feed it had";
    EXPECT_EQ(show->feed->title, QStringLiteral("Cached"));
}

TEST_F(SubscriptionStoreTest, AddChannelAppendsTheEntryAndListsTheRecord)
{
    LoadChannels({QStringLiteral("Zed")});
    auto unclassified = Entry(QStringLiteral("Added"), QStringLiteral("http://example.org/added"));
    unclassified->kind = EntryKindUnclassified;
    // ForNewEntry() gives no record unless the entry's kind says channel. Setting an address is
    // not enough; the kind has to be set first, as the Entry() helper does.
    EXPECT_FALSE(Channel::ForNewEntry(std::move(unclassified), session.Settings().GetXmlPath()))
        << "not classified as a channel yet";

    auto entry = Entry(QStringLiteral("Added"), QStringLiteral("http://example.org/added"));
    // Kept because ownership moves on twice, into the record and then into the tree. The checks
    // below show that the tree holds this very object and not a copy.
    ChannelEntry* raw = entry.get();
    auto record = Channel::ForNewEntry(std::move(entry), session.Settings().GetXmlPath());
    ASSERT_TRUE(record);
    Channel* listed = model.AddChannel(record);
    ASSERT_TRUE(listed);
    // On success the store takes the record and leaves the caller's pointer empty, so later work
    // must use the returned pointer.
    EXPECT_FALSE(record);
    EXPECT_EQ(model.Tree()->entries.back().get(), raw);
    EXPECT_EQ(raw->counter, 0);
    // The entry is last in the tree but its record is first in the list, as "Added" sorts before
    // "Zed".
    EXPECT_EQ(model.Channels().front().get(), listed);
    EXPECT_EQ(listed->fileName, QStringLiteral("Added"));
}

TEST_F(SubscriptionStoreTest, FindsChannelsByExactFileNameTitleAndUrl)
{
    LoadChannels({QStringLiteral("News: Daily"), QStringLiteral("Sport")});
    Channel* news = model.Index().FindChannelByTitle(QStringLiteral("News: Daily"));
    Channel* sport = model.Index().FindChannelByTitle(QStringLiteral("Sport"));
    ASSERT_TRUE(news && sport);
    // The file name is the title with the colon replaced by an underscore, without the .xml
    // ending.
    EXPECT_EQ(model.Index().FindChannelByFileName(QStringLiteral("News_ Daily")), news);
    EXPECT_EQ(model.Index().FindChannelByTitle(QStringLiteral("sport")), nullptr);
    EXPECT_EQ(model.Index().FindChannelByUrl(QStringLiteral("http://example.org/Sport")), sport);
    // Only the case of the path differs from the subscribed address, and that is enough to miss
    // it.
    EXPECT_EQ(model.Index().FindChannelByUrl(QStringLiteral("http://example.org/sport")), nullptr);
    EXPECT_EQ(model.Index().FindChannelByUrlOrTitle(
                  QStringLiteral("http://example.org/Sport"), QStringLiteral("x")),
        sport);
    EXPECT_EQ(
        model.Index().FindChannelByUrlOrTitle(QStringLiteral("http://x"), QStringLiteral("Sport")), sport);
    // An empty address matches nothing by itself and leaves the decision to the title.
    EXPECT_EQ(model.Index().FindChannelByUrlOrTitle(QString(), QStringLiteral("News: Daily")), news);
    // With both empty there is no match; an unset value must not find some arbitrary channel.
    EXPECT_EQ(model.Index().FindChannelByUrlOrTitle(QString(), QString()), nullptr);
}

TEST_F(SubscriptionStoreTest, AttachRefusesEntriesThatAreNotChannels)
{
    ASSERT_TRUE(model.LoadTree(QString()));
    auto folder = Entry(QStringLiteral("Folder"), QString());
    auto untitled = Entry(QString(), QStringLiteral("http://example.org/u"));
    // A folder has no address and the next entry no title; a channel needs both. AttachEntry()
    // gets a bare pointer, so the test goes on owning these entries.
    EXPECT_FALSE(model.AttachEntry(folder.get()));
    EXPECT_FALSE(model.AttachEntry(untitled.get()));
    EXPECT_FALSE(model.AttachEntry(nullptr));
    // A refused entry keeps the counter it was created with, -1, so it can't be mistaken for an
    // attached one.
    EXPECT_EQ(folder->counter, -1);
    EXPECT_TRUE(model.Channels().empty());
}

TEST_F(SubscriptionStoreTest, DisplayTitleDropsMarkup)
{
    LoadChannels({QStringLiteral("<b>Bold</b> show")});
    // Only the tags go; the text between them stays. The entry's own title is not what the user
    // sees here.
    EXPECT_EQ(model.DisplayTitle(model.Channels().front().get()), QStringLiteral("Bold show"));
    EXPECT_EQ(model.DisplayTitle(nullptr), QString());
}

} // namespace

namespace {

// The NUL stands between the 24th and 25th outlines, not inside a tag, so all 50 channels are
// whole and a tolerant reader can recover each of them.
QByteArray FiftyChannelsWithNulInEntry25()
{
    QByteArray body;
    for (int i = 1; i <= 50; ++i) {
        if (i == 25)
            body += '\0';
        body += "<outline title=\"Channel " + QByteArray::number(i) + "\" xmlUrl=\"http://example.org/"
            + QByteArray::number(i) + ".xml\"/>\n";
    }
    return "<?xml version=\"1.0\"?>\n<opml version=\"1.1\"><head/><body>\n" + body + "</body></opml>\n";
}

// Matches on the fixed start of the name, since the rest varies. The result holds bare names, so a
// caller has to add the folder again to open one.
QStringList DamagedCopies(const QString& hostFile)
{
    const QFileInfo info(hostFile);
    return info.absoluteDir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
}

} // namespace

TEST_F(SubscriptionStoreTest, ADamagedFileIsKeptAsideAndReportedBeforeAnythingIsSavedOverIt)
{
    const QByteArray damaged = FiftyChannelsWithNulInEntry25();
    WriteSubscriptions(damaged);
    const QString host = device.Host(SubscriptionFile());

    // The load succeeds and copies the damaged file aside at once, before a save has any chance to
    // replace it.
    ASSERT_TRUE(model.LoadTree());
    EXPECT_EQ(model.Channels().size(), 50u);
    EXPECT_TRUE(model.LoadNotice().contains(QLatin1String("50 channel(s)")))
        << model.LoadNotice().toStdString();
    QStringList copies = DamagedCopies(host);
    ASSERT_EQ(copies.size(), 1);
    // The notice names the copy, so the user can find the original bytes.
    EXPECT_TRUE(model.LoadNotice().contains(copies[0]));
    QFile copy(QFileInfo(host).absoluteDir().filePath(copies[0]));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);

    // Read again before any save: the same copy serves, none piles up.
    ASSERT_TRUE(model.LoadTree());
    EXPECT_EQ(DamagedCopies(host).size(), 1);

    // The save writes what was read and keeps the damaged file as the
    // previous generation too.
    ASSERT_TRUE(model.SaveTree());
    QFile backup(host + QStringLiteral(".bak"));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), damaged);
    // The saved file is whole, so this load has nothing to report; a notice from an earlier load
    // must not linger.
    ASSERT_TRUE(model.LoadTree());
    EXPECT_TRUE(model.LoadNotice().isEmpty());
    EXPECT_EQ(model.Channels().size(), 50u);
}

struct DamageCase {
    const char* file;
    int channels; ///< in the notice
    QStringList titles; ///< in the live file after a save, in list order
};

// gtest calls this when it prints the parameter, which would otherwise appear as raw bytes. It has
// to sit in the namespace of DamageCase to be found.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.file; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside that of the fixture.
class SubscriptionStoreDamage : public SubscriptionStoreTest,
                                public testing::WithParamInterface<DamageCase> { };

// The live file keeps every whole channel the damaged one held, and nothing
// that only looks like one.
TEST_P(SubscriptionStoreDamage, ASaveKeepsEveryWholeChannelAndNoStub)
{
    const DamageCase& c = GetParam();
    const QByteArray damaged = ReadFixture(c.file);
    // ReadFixture() returns empty bytes when the file is missing, so this stops the test before it
    // runs on the wrong input.
    ASSERT_FALSE(damaged.isEmpty());
    WriteSubscriptions(damaged);
    const QString host = device.Host(SubscriptionFile());

    ASSERT_TRUE(model.LoadTree());
    EXPECT_TRUE(
        model.LoadNotice().contains(QStringLiteral("damaged: %1 channel(s) could be read").arg(c.channels)))
        << model.LoadNotice().toStdString();
    EXPECT_EQ(DamagedCopies(host).size(), 1);
    ASSERT_TRUE(model.SaveTree());

    const QByteArray written = Subscriptions();
    // Each line with an outline must carry an address, so an outline that was cut short can't come
    // back as an entry without one.
    for (const QByteArray& line : written.split('\n')) {
        if (line.contains("<outline")) {
            EXPECT_TRUE(line.contains("xmlUrl=")) << line.constData();
        }
    }
    // Loaded again so that the titles compared below come from the saved file, not from the tree
    // recovered in memory.
    ASSERT_TRUE(model.LoadTree());
    EXPECT_TRUE(model.LoadNotice().isEmpty()) << model.LoadNotice().toStdString();
    EXPECT_EQ(Titles(model), c.titles);
}

// Titles are given in sorted list order, not in the order of the document: "Five" and "Four" come
// before "One".
INSTANTIATE_TEST_SUITE_P(Files, SubscriptionStoreDamage,
    testing::Values(DamageCase {"damaged_nul_after_second_channel.opml", 5,
                        {QStringLiteral("Five"), QStringLiteral("Four"), QStringLiteral("One"),
                            QStringLiteral("Three"), QStringLiteral("Two")}},
        // NUL bytes inside a start tag and inside a title, as a block of a
        // file zeroed by a crash leaves them.
        DamageCase {"damaged_nul_inside_outlines.opml", 3,
            {QStringLiteral("One"), QStringLiteral("Th  ree"), QStringLiteral("Two")}},
        // Cut off inside the third outline's address: two whole channels.
        DamageCase {"damaged_truncated_outline.opml", 2, {QStringLiteral("One"), QStringLiteral("Two")}}));

TEST_F(SubscriptionStoreTest, EverySaveKeepsThePreviousGeneration)
{
    LoadChannels({QStringLiteral("One")});
    ASSERT_TRUE(model.SaveTree());
    const QByteArray first = Subscriptions();
    auto record = Channel::ForNewEntry(Entry(QStringLiteral("Two"), QStringLiteral("http://example.org/2")),
        session.Settings().GetXmlPath());
    ASSERT_TRUE(model.AddChannel(record));
    ASSERT_TRUE(model.SaveTree());
    // The first save's bytes must now be in the .bak file, so each save moves the current file
    // there before putting the new one in place.
    EXPECT_EQ(FileSystem::ReadAll(SubscriptionFile() + QStringLiteral(".bak")).value_or("<none>"), first);
    // Makes sure that the second save changed the file; otherwise the backup check would prove
    // nothing.
    EXPECT_NE(Subscriptions(), first);
}

TEST_F(SubscriptionStoreTest, TemporaryFilesOfKilledSavesAreRemovedAtLoadButNotThoseOfARunningSave)
{
    WriteSubscriptions(ReadFixture("no_head.opml"));
    const QString folder = QFileInfo(device.Host(SubscriptionFile())).absolutePath();
    const auto make = [&](const char* name, int ageSeconds) {
        QFile f(folder + u'/' + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half a file");
        // Written out before the time is set, because buffered data reaching the file on close
        // would renew its modification time.
        f.flush();
        f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
        return f.fileName();
    };
    // An hour without a change marks the file as left behind, while the next one, just written,
    // may belong to a save that is still running. Age is all that tells them apart.
    const QString stale = make(".Podcasts.opml.a1B2c3", 3600);
    const QString running = make(".Podcasts.opml.x9Y8z7", 0);
    // Every save into the folder makes its temporary the same way (the
    // validators, an export placed there): one rule takes them all.
    const QString otherSave = make(".validators.json.a1B2c3", 3600);
    // As old as the others and with the same kind of ending, but without the leading dot, so it
    // must not be taken for a temporary file.
    const QString notOurs = make("notes.a1B2c3", 3600);
    ASSERT_TRUE(model.LoadTree());
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(running));
    EXPECT_FALSE(QFile::exists(otherSave));
    EXPECT_TRUE(QFile::exists(notOurs));
}

TEST_F(SubscriptionStoreTest, ADeletedChannelsCacheGoesOnlyAfterTheSaveThatDropsIt)
{
    LoadChannels({QStringLiteral("A"), QStringLiteral("B")});
    WriteCache(QStringLiteral("B"));
    ASSERT_TRUE(model.SaveTree());
    // Deleting changes only the list and tree in memory. The file on disk still names B, and a
    // crash now would bring the channel back, so its cache has to stay.
    ASSERT_TRUE(model.DeleteChannel(model.Index().FindChannelByTitle(QStringLiteral("B"))));
    EXPECT_TRUE(FileSystem::Exists(FeedCachePath(session.Settings().GetXmlPath(), QStringLiteral("B"))))
        << "the file still lists B";

    // A failed save (a folder in the way of the file) keeps the cache too.
    const QByteArray before = Subscriptions();
    ASSERT_TRUE(FileSystem::DeleteFile(SubscriptionFile()));
    // A folder at the file's own path makes the save fail without any special hook in the store.
    device.MakeFolder(SubscriptionFile());
    EXPECT_FALSE(model.SaveTree());
    EXPECT_TRUE(FileSystem::Exists(FeedCachePath(session.Settings().GetXmlPath(), QStringLiteral("B"))));

    device.RemoveFolder(SubscriptionFile());
    // The removal of the cache was still pending after the failed save, and the first save that
    // succeeds carries it out.
    ASSERT_TRUE(model.SaveTree());
    EXPECT_FALSE(FileSystem::Exists(FeedCachePath(session.Settings().GetXmlPath(), QStringLiteral("B"))));
    EXPECT_FALSE(Subscriptions().contains("\"B\""));
    // Shows that the search text does occur in a file that lists B, so its absence above means
    // something.
    EXPECT_TRUE(before.contains("\"B\""));
}
