// SPDX-License-Identifier: MIT
#include "subscriptions/OpmlImport.h"

#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "net/NormalizeUrl.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/HostPath.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/OpmlExport.h"
#include "subscriptions/PeerFiles.h"
#include "subscriptions/SubscriptionStore.h"
#include "subscriptions/TreeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using platform::FileSystem;

// TEST_DATA_DIR is a string literal macro that the compiler joins with the folder name, so the
// result is a path on the host. It belongs with FromHostFile, while FromFile is given device paths
// that start with a backslash.
QString Fixture(const char* name) { return QStringLiteral(TEST_DATA_DIR "/opml/") + QLatin1String(name); }

/// "title|xmlUrl" of every listed channel, in list order.
QStringList ChannelLines(const SubscriptionStore& model)
{
    // Nothing is sorted here: the strings keep the order of the model's list, so a comparison with
    // an expected list checks the order as well as the content.
    QStringList lines;
    for (const auto& c : model.Channels())
        lines << c->entry->title + QLatin1Char('|') + c->entry->xmlUrl;
    return lines;
}

// Walks the tree depth first and appends each channel before those below it. The pointers in out
// are borrowed from the unique_ptrs of the tree, so the tree must outlive them. Nothing is cleared
// first; callers pass in an empty vector.
void CollectChannels(
    const std::vector<std::unique_ptr<ChannelEntry>>& entries, std::vector<const ChannelEntry*>& out)
{
    for (const auto& e : entries) {
        if (e->kind == EntryKindChannel)
            out.push_back(e.get());
        // The descent does not depend on the kind, because a channel can have outlines of its own
        // below it, and those count too.
        CollectChannels(e->children, out);
    }
}

// Shared ground for the import and export tests: a temporary home, a temporary device and a
// session whose subscription store the tests change directly. Helpers read the saved file back as
// raw bytes, so a test can tell what is in memory from what reached the disk.
class OpmlImportTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on with settings that
    // did not load.
    void SetUp() override { ASSERT_TRUE(session.Settings().Load()); }

    QString SubscriptionFile() { return session.Settings().GetSubscriptionFilePath(); }
    QByteArray Subscriptions() { return FileSystem::ReadAll(SubscriptionFile()).value_or("<none>"); }
    /// A saved subscription file with these channels.
    void Subscribe(const QStringList& titles)
    {
        // Starts from what the subscription file holds, which on a fresh device means an empty
        // tree.
        ASSERT_TRUE(model.LoadTree(QString()));
        for (const QString& t : titles) {
            auto entry = std::make_unique<ChannelEntry>();
            entry->title = t;
            entry->xmlUrl = QStringLiteral("http://example.org/") + t;
            entry->kind = EntryKindChannel;
            // Ownership of the entry moves into the record here, so entry is empty from this point
            // on.
            auto record = Channel::ForNewEntry(std::move(entry), session.Settings().GetXmlPath());
            ASSERT_TRUE(model.AddChannel(record));
        }
        // Saving also happens for an empty list of titles. That gives tests a real file to compare
        // against later, even when they subscribe to nothing.
        ASSERT_TRUE(model.SaveTree());
    }
    void CopyFixture(const char* name, const QString& devicePath) const
    {
        QFile f(Fixture(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        device.WriteFile(devicePath, f.readAll());
    }

    // The home folder the device maps is a fresh one: tests never touch the
    // real one.
    QTemporaryDir home;
    // Members are built in the order they are declared: the folder must exist before HOME can
    // point to it, and HOME must be set before the device and session are created. Destruction
    // runs the other way, so the variable is restored before the folder is removed.
    ScopedEnv homeEnv {"HOME", home.path().toUtf8()};
    TempDevice device;
    TestSession session {device};
    // Refers to the store inside session, so it has to be declared after it.
    SubscriptionStore& model = session.Subscriptions();
};

// One file to import and everything the result and the list must show afterwards. It has to stay
// an aggregate, since the cases below use both positional and designated initializers; the
// defaults let a case leave out what it does not expect.
struct FileCase {
    const char* file;
    OpmlImportResult::Outcome outcome;
    int added;
    const char* text;
    const char* detail = "";
    // The channel subscribed beforehand is not listed here, because the test adds it to the
    // expectation itself.
    std::vector<const char*> channels = {}; ///< the list afterwards, "title|xmlUrl"
    // Compared as a whole list, so a note too many fails the test just as a missing one does.
    std::vector<const char*> notes = {};
    bool peer = false; ///< a file of the peer data, not of our own fixtures
};

// gtest finds this by argument lookup and prints the file name for a failed case, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.file; }

class OpmlImportFiles : public OpmlImportTest, public testing::WithParamInterface<FileCase> { };

TEST_P(OpmlImportFiles, AddsEveryNewChannelOnceAndSavesOnlyWhenOneWasAdded)
{
    const FileCase& c = GetParam();
    Subscribe({QStringLiteral("Morning Briefing")});
    // Taken after Subscribe has saved and before the import, so any difference later is the work
    // of the import.
    const QByteArray before = Subscriptions();

    const QString file = c.peer ? PeerDataDir() + QLatin1Char('/') + QLatin1String(c.file) : Fixture(c.file);
    const OpmlImportResult result = OpmlImport::FromHostFile(model, file);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.added, c.added);
    EXPECT_EQ(result.text, QString::fromUtf8(c.text));
    EXPECT_EQ(result.detail, QString::fromUtf8(c.detail));
    QStringList notes;
    for (const char* note : c.notes)
        notes << QString::fromUtf8(note);
    EXPECT_EQ(result.notes, notes);
    // Added and NothingNew are the two outcomes that are no error. A damaged file that still gave
    // a channel is therefore no error and reports the damage in its notes; one that gave nothing
    // new is an error.
    EXPECT_EQ(result.IsError(),
        c.outcome != OpmlImportResult::Outcome::Added && c.outcome != OpmlImportResult::Outcome::NothingNew);
    QStringList expected {QStringLiteral("Morning Briefing|http://example.org/Morning Briefing")};
    for (const char* line : c.channels)
        expected << QString::fromUtf8(line);
    // The model is expected to list channels by title without regard to case. "malformed" thus
    // comes before "Morning Briefing", since a sorts before o, although a comparison by character
    // code would put the capital M first.
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(ChannelLines(model), expected);

    // With nothing added the file must keep its exact bytes, and there is no save to verify, so
    // the test ends here.
    if (c.added == 0) {
        EXPECT_EQ(Subscriptions(), before);
        return;
    }
    // Saved once, and it reads back as the model holds it.
    EXPECT_NE(Subscriptions(), before);
    const QStringList inMemory = ChannelLines(model);
    // Loading replaces the list in memory with the one on disk; without it the next line would
    // compare the model with itself.
    ASSERT_TRUE(model.LoadTree(QString()));
    EXPECT_EQ(ChannelLines(model), inMemory);
}

// The damage sentence appears in two roles: it is the main text when no channel was added, and a
// note beside "channel(s) added" when one was. Both forms need a case, as the outcome differs too.
INSTANTIATE_TEST_SUITE_P(Files, OpmlImportFiles,
    testing::Values(
        // Nested categories, outlines with text but no title, no htmlUrl,
        // UTF-8 titles with escaped ampersands, a folder without channels.
        FileCase {"import_desktop_client.opml", OpmlImportResult::Outcome::Added, 3,
            "\"3\" channel(s) added.", "",
            {"Bäume & Wälder|https://feeds.example.org/trees.xml",
                "Café Chat|https://example.net/cafe?format=rss&limit=10",
                "Ωmega Talk|https://omega.example.com/feed/mp3"}},
        // The same address in other letters is the same feed; a subscribed
        // title is a subscribed channel.
        FileCase {"import_phone_client.opml", OpmlImportResult::Outcome::Added, 2, "\"2\" channel(s) added.",
            "",
            {"Night Sky|https://sky.example.org/podcast.xml",
                "日本語ポッドキャスト|https://jp.example.jp/feed"}},
        FileCase {"import_empty_body.opml", OpmlImportResult::Outcome::Incorrect, 0,
            "The OPML file is incorrect.", "the file has no outlines"},
        FileCase {"not_xml.opml", OpmlImportResult::Outcome::Incorrect, 0, "The OPML file is incorrect.",
            "the file has no opml element"},
        FileCase {"no_opml_element.opml", OpmlImportResult::Outcome::Incorrect, 0,
            "The OPML file is incorrect.", "the file has no opml element"},
        FileCase {"missing_file.opml", OpmlImportResult::Outcome::Incorrect, 0, "The OPML file is incorrect.",
            "the file cannot be read"},
        // What could be read is subscribed, but what the damage hid may not
        // be: never "all added".
        FileCase {"import_damaged_subscribed_only.opml", OpmlImportResult::Outcome::Damaged, 0,
            "The OPML file is damaged: the channels after the damage could not be read."},
        // A missing end tag: the channel before the damage is added, and the
        // user learns the file was damaged.
        FileCase {.file = "opml/listparser/tests/files/malformed/end-element-missing.xml",
            .outcome = OpmlImportResult::Outcome::Added,
            .added = 1,
            .text = "\"1\" channel(s) added.",
            .channels = {"malformed|https://domain/feed"},
            .notes = {"The OPML file is damaged: the channels after the damage could not be read."},
            .peer = true},
        // Folders, an empty one and a link to another list: no channel.
        FileCase {"import_no_channels.opml", OpmlImportResult::Outcome::NoChannels, 0,
            "The OPML file holds no channels."},
        // A feed address that is a command line is skipped.
        FileCase {.file = "newsboat/test/data/piped.opml",
            .outcome = OpmlImportResult::Outcome::Added,
            .added = 1,
            .text = "\"1\" channel(s) added.",
            .channels = {"example.com website (Atom feed)|https://example.com/feed.atom"},
            .notes = {"\"1\" channel(s) skipped: only http and https addresses are imported."},
            .peer = true}));

// One address and what must become of it. The two flags are separate because an empty address is
// neither imported nor skipped: the outline then counts as a folder.
struct AddressCase {
    // Becomes the last part of the test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    const char* address; ///< as the file's xmlUrl holds it
    bool imported;
    bool skipped;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.address; }

class OpmlImportAddresses : public OpmlImportTest, public testing::WithParamInterface<AddressCase> { };

// As by URL, only web addresses are subscribed; every other channel is
// counted and reported as skipped, and never reaches the subscription file.
TEST_P(OpmlImportAddresses, OnlyWebAddressesAreImportedAndTheRestCountedAsSkipped)
{
    const AddressCase& c = GetParam();
    // Writes a subscription file without channels, so that the comparison of bytes further down
    // has a saved file to start from.
    Subscribe({});
    const QByteArray before = Subscriptions();
    const QString path = QStringLiteral("\\My Documents\\one.opml");
    // The address is pasted into the attribute without escaping, so a case must not hold a raw
    // quote, ampersand or less-than sign. The data address writes its angle bracket as %3C for
    // that reason.
    device.WriteFile(path,
        QByteArray(
            "<?xml version=\"1.0\"?><opml version=\"2.0\"><head/><body>\n<outline title=\"Only\" xmlUrl=\"")
            + c.address + "\"/>\n</body></opml>\n");

    const OpmlImportResult result = OpmlImport::FromFile(model, path);
    EXPECT_EQ(result.added, c.imported ? 1 : 0);
    EXPECT_EQ(result.skipped, c.skipped ? 1 : 0);
    const QString skippedLine
        = QStringLiteral("\"1\" channel(s) skipped: only http and https addresses are imported.");
    // Checked in both directions: the line must be there for a skipped channel and must be absent
    // for an imported or empty one.
    EXPECT_EQ(result.Message().contains(skippedLine), c.skipped) << result.Message().toStdString();
    if (c.imported) {
        EXPECT_EQ(result.outcome, OpmlImportResult::Outcome::Added);
        // The address is kept as the file spells it, so the upper case one stays in upper case in
        // the list.
        EXPECT_EQ(ChannelLines(model), QStringList {QStringLiteral("Only|") + QString::fromUtf8(c.address)});
        return;
    }
    EXPECT_TRUE(model.Channels().empty());
    EXPECT_EQ(Subscriptions(), before);
    // A skipped channel still is a channel, so the outcome is NothingNew and not NoChannels. The
    // text also differs from the "already been added" one, which would be untrue here.
    if (c.skipped) {
        EXPECT_EQ(result.outcome, OpmlImportResult::Outcome::NothingNew);
        EXPECT_EQ(result.text, QStringLiteral("No channel was added."));
    } else {
        // No address at all: a folder, not a channel.
        EXPECT_EQ(result.outcome, OpmlImportResult::Outcome::NoChannels);
    }
}

// The pairs of flags are imported, then skipped. The right scheme alone is not enough:
// "http:/feed.xml" starts with http but names no host, and "//example.org/feed" names a host but
// no scheme, so both are skipped.
INSTANTIATE_TEST_SUITE_P(Addresses, OpmlImportAddresses,
    testing::Values(AddressCase {"http", "http://example.org/feed", true, false},
        AddressCase {"https", "https://example.org/feed", true, false},
        AddressCase {"https_upper_case", "HTTPS://EXAMPLE.ORG/FEED", true, false},
        AddressCase {"javascript", "javascript:alert(1)", false, true},
        AddressCase {"file", "file:///etc/passwd", false, true},
        AddressCase {"data", "data:text/xml,%3Crss/%3E", false, true},
        AddressCase {"ftp", "ftp://example.org/feed.xml", false, true},
        AddressCase {"relative", "feeds/show.xml", false, true},
        AddressCase {"scheme_relative", "//example.org/feed", false, true},
        AddressCase {"http_without_host", "http:/feed.xml", false, true},
        AddressCase {"empty", "", false, false}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// A skipped channel's own outlines are still read; the counts add up.
TEST_F(OpmlImportTest, SkippedAndAddedChannelsAreCountedTogether)
{
    // Gives the first outline of the file a subscribed counterpart with the same title and
    // address, so it must be counted neither as added nor as skipped.
    Subscribe({QStringLiteral("Known")});
    const QString path = QStringLiteral("\\My Documents\\mixed.opml");
    device.WriteFile(path,
        "<?xml version=\"1.0\"?><opml version=\"2.0\"><head/><body>\n"
        "<outline title=\"Known\" xmlUrl=\"http://example.org/Known\"/>\n"
        "<outline title=\"Script\" xmlUrl=\"javascript:void(0)\">\n"
        "  <outline title=\"Inside\" xmlUrl=\"https://example.org/inside\"/>\n"
        "  <outline title=\"Local\" xmlUrl=\"file:///etc/passwd\"/>\n"
        "</outline>\n"
        "</body></opml>\n");

    const OpmlImportResult result = OpmlImport::FromFile(model, path);
    EXPECT_EQ(result.outcome, OpmlImportResult::Outcome::Added);
    // Four channels are in the file: Known is already there, Inside is added, Script and Local are
    // skipped, hence 1 and 2. Message puts the text first and each note on its own line after a CR
    // LF.
    EXPECT_EQ(result.Message(),
        QStringLiteral("\"1\" channel(s) added.\r\n"
                       "\"2\" channel(s) skipped: only http and https addresses are imported."));
    EXPECT_EQ(ChannelLines(model),
        (QStringList {QStringLiteral("Inside|https://example.org/inside"),
            QStringLiteral("Known|http://example.org/Known")}));
    // Looks at the saved bytes and not only at the list, so an address kept anywhere in the file
    // would be noticed.
    EXPECT_FALSE(Subscriptions().contains("javascript:"));
    EXPECT_FALSE(Subscriptions().contains("file:"));
}

// Deeper than the parser reads: what lies above is imported and the user is
// told the rest was not read; nothing new is never "all added".
TEST_F(OpmlImportTest, AFileNestedTooDeepSaysSo)
{
    Subscribe({});
    QByteArray nested;
    // Opens 300 folders inside one another and closes them all again below. The file stays well
    // formed, so the result must speak of depth and not of damage.
    for (int i = 0; i < 300; ++i)
        nested += "<outline title=\"Level " + QByteArray::number(i) + "\">";
    nested += "<outline title=\"Bottom\" xmlUrl=\"http://example.org/bottom\"/>";
    for (int i = 0; i < 300; ++i)
        nested += "</outline>";
    const QString path = QStringLiteral("\\My Documents\\deep.opml");
    device.WriteFile(path,
        "<?xml version=\"1.0\"?><opml version=\"2.0\"><head/><body>\n"
        "<outline title=\"Top\" xmlUrl=\"http://example.org/top\"/>\n"
            + nested + "\n<outline title=\"After\" xmlUrl=\"http://example.org/after\"/>\n</body></opml>\n");
    const QString tooDeep = QStringLiteral(
        "The OPML file is nested too deep: the channels in its deepest folders could not be read.");

    const OpmlImportResult first = OpmlImport::FromFile(model, path);
    EXPECT_EQ(first.outcome, OpmlImportResult::Outcome::Added);
    EXPECT_EQ(first.added, 1);
    EXPECT_EQ(first.notes, QStringList {tooDeep});
    // Neither Bottom nor After is subscribed. After stands at the top level but follows the deep
    // part, so what comes later in the file is not read either.
    EXPECT_EQ(ChannelLines(model), QStringList {QStringLiteral("Top|http://example.org/top")});

    // Top is subscribed by now, so nothing is new. The sentence that was a note beside one added
    // channel now becomes the text of an error.
    const OpmlImportResult again = OpmlImport::FromFile(model, path);
    EXPECT_EQ(again.outcome, OpmlImportResult::Outcome::TooDeep);
    EXPECT_TRUE(again.IsError());
    EXPECT_EQ(again.text, tooDeep);
}

TEST_F(OpmlImportTest, OnlySubscribedChannelsNeverRewriteTheSubscriptionFile)
{
    ASSERT_TRUE(model.LoadTree(QString()));
    // The first import has to add something, so that the second one meets only subscribed
    // channels.
    ASSERT_EQ(OpmlImport::FromHostFile(model, Fixture("folder_with_channels.opml")).added, 4);
    // Any backup left from earlier saves is removed, so that one found at the end can only come
    // from the second import.
    const QString bak = device.Host(SubscriptionFile() + QStringLiteral(".bak"));
    QFile::remove(bak);
    const QByteArray before = Subscriptions();
    const QDateTime modified = QFileInfo(device.Host(SubscriptionFile())).lastModified();

    const OpmlImportResult again = OpmlImport::FromHostFile(model, Fixture("folder_with_channels.opml"));
    EXPECT_EQ(again.outcome, OpmlImportResult::Outcome::NothingNew);
    EXPECT_EQ(again.text, QStringLiteral("All channels in the imported OPML have already been added."));
    EXPECT_FALSE(again.IsError());
    // Equal bytes alone would not prove the point, as a rewrite with the same content gives them
    // too. The time of change and the absent backup cover that case.
    EXPECT_EQ(Subscriptions(), before);
    EXPECT_EQ(QFileInfo(device.Host(SubscriptionFile())).lastModified(), modified);
    EXPECT_FALSE(QFileInfo::exists(bak)) << "no save happened at all";
}

TEST_F(OpmlImportTest, AFailedSaveIsAFailureAndTakesTheChannelsBack)
{
    Subscribe({QStringLiteral("Kept")});
    // A folder where the file must go: no write can replace it.
    const QString host = device.Host(SubscriptionFile());
    ASSERT_TRUE(QFile::remove(host));
    // The folder gets the name of the subscription file and is not empty, so it can neither be
    // opened for writing nor be replaced by renaming a file over it.
    ASSERT_TRUE(QDir().mkpath(host + QStringLiteral("/blocker")));

    const OpmlImportResult result = OpmlImport::FromHostFile(model, Fixture("import_phone_client.opml"));
    EXPECT_EQ(result.outcome, OpmlImportResult::Outcome::NotSaved);
    EXPECT_TRUE(result.IsError());
    EXPECT_EQ(result.added, 0);
    EXPECT_EQ(result.text, QStringLiteral("The subscriptions could not be saved, so no channel was added."));
    // List, tree and address index are checked one by one, because a channel left behind in any of
    // them would show up later as subscribed, or block a second try at the import.
    EXPECT_EQ(ChannelLines(model), QStringList {QStringLiteral("Kept|http://example.org/Kept")});
    EXPECT_EQ(model.Tree()->entries.size(), 1u);
    EXPECT_EQ(model.Index().FindChannelByUrl(QStringLiteral("https://sky.example.org/podcast.xml")), nullptr);

    // Without a tree (an unreadable subscription file) nothing is added
    // either, and it is not "all added already".
    model.Reset();
    EXPECT_EQ(OpmlImport::FromHostFile(model, Fixture("import_phone_client.opml")).outcome,
        OpmlImportResult::Outcome::NotSaved);
}

TEST_F(OpmlImportTest, FiveHundredChannelsInFoldersImportFlatOnce)
{
    // Both titles and the addresses made from them match outlines in the generated file, which
    // leaves 500 - 2 = 498 channels to add.
    Subscribe({QStringLiteral("Channel 7"), QStringLiteral("Channel 300")});
    QByteArray body;
    for (int folder = 0; folder < 10; ++folder) {
        body += "<outline text=\"Folder " + QByteArray::number(folder) + "\">\n";
        // Each folder takes the next 50 numbers: folder 0 holds 0 to 49 and folder 3 holds 150 to
        // 199, so the ten folders cover 0 to 499 without a duplicate.
        for (int i = folder * 50; i < folder * 50 + 50; ++i)
            body += "  <outline type=\"rss\" text=\"Channel " + QByteArray::number(i)
                + "\" xmlUrl=\"http://example.org/Channel " + QByteArray::number(i) + "\"/>\n";
        body += "</outline>\n";
    }
    device.WriteFile(QStringLiteral("\\My Documents\\Podcasts\\many.opml"),
        "<?xml version=\"1.0\"?><opml version=\"2.0\"><head/><body>\n" + body + "</body></opml>\n");

    const OpmlImportResult result
        = OpmlImport::FromFile(model, QStringLiteral("\\My Documents\\Podcasts\\many.opml"));
    EXPECT_EQ(result.outcome, OpmlImportResult::Outcome::Added);
    EXPECT_EQ(result.added, 498);
    EXPECT_EQ(model.Channels().size(), 500u);
    // The ten folders are not taken over: all 500 entries lie at the top level, and the loop below
    // makes sure none has children.
    EXPECT_EQ(model.Tree()->entries.size(), 500u);
    for (const auto& e : model.Tree()->entries)
        EXPECT_TRUE(e->children.empty());
    // Reads the saved file back, so the count no longer rests on what the import left in memory.
    ASSERT_TRUE(model.LoadTree(QString()));
    EXPECT_EQ(model.Channels().size(), 500u);
    EXPECT_EQ(OpmlImport::FromFile(model, QStringLiteral("\\My Documents\\Podcasts\\many.opml")).added, 0);
}

// A chooser in the home folder picks the user's own file: the device path
// reaches it through the home mapping.
TEST_F(OpmlImportTest, ExportAndImportThroughTheHomeFolder)
{
    // The ampersand has to be escaped in the OPML and unescaped on the way back, or the lists
    // would differ at the end.
    Subscribe({QStringLiteral("One & Two"), QStringLiteral("Drei: Vier")});
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Downloads")));
    const QString devicePath = QStringLiteral("\\Home\\Downloads\\export.opml");

    const OpmlExportResult written = OpmlExport::ToFile(model, devicePath);
    EXPECT_TRUE(written.written);
    const QString host = platform::HostPath::Shown(devicePath);
    EXPECT_TRUE(host.endsWith(QLatin1String("/Downloads/export.opml"))) << qPrintable(host);
    EXPECT_EQ(written.text, devicePath + QStringLiteral("\r\n(") + host + QStringLiteral(")\r\ncreated."));
    // Looks through the temporary home itself, without the device mapping, so a wrong mapping
    // cannot confirm itself.
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("Downloads/export.opml"))));

    const QStringList before = ChannelLines(model);
    // The file goes first and the load follows, which empties the model. The two channels can then
    // only come back from the exported file.
    ASSERT_TRUE(FileSystem::DeleteFile(SubscriptionFile()));
    ASSERT_TRUE(model.LoadTree(QString()));
    EXPECT_TRUE(model.Channels().empty());
    EXPECT_EQ(OpmlImport::FromFile(model, devicePath).added, 2);
    EXPECT_EQ(ChannelLines(model), before);
}

TEST_F(OpmlImportTest, ExportReportsAMissingFolderOrName)
{
    Subscribe({QStringLiteral("One")});
    // Three ways to fail: the folder does not exist, the path ends without a file name, and the
    // name given is itself a folder.
    for (const char* path : {"\\No Such Folder\\export.opml", "\\My Documents\\", "\\My Documents"}) {
        const OpmlExportResult result = OpmlExport::ToFile(model, QString::fromUtf8(path));
        EXPECT_FALSE(result.written) << path;
        EXPECT_EQ(result.text, QStringLiteral("Creating %1\r\n failed.").arg(QString::fromUtf8(path)));
    }
    EXPECT_EQ(OpmlExport::DefaultFolder(), QStringLiteral("\\My Documents\\Podcasts"));
    // The default folder must exist without the test creating it, since the export below writes
    // straight into it.
    EXPECT_TRUE(FileSystem::IsFolder(OpmlExport::DefaultFolder()));
    const QString path = OpmlExport::DefaultFolder() + QLatin1Char('\\') + OpmlExport::kDefaultFileName;
    EXPECT_TRUE(OpmlExport::ToFile(model, path).written);
    // Reads the export with the parser alone and compares trees, so a fault in the import cannot
    // hide one in the export.
    const auto tree = OpmlReader::ReadFile(path);
    ASSERT_TRUE(tree);
    EXPECT_EQ(EntryLines(tree->entries), EntryLines(model.Tree()->entries));
}

// The parameter is a path relative to the peer data folder, and the values come from
// PeerFilesWithChannels at the end.
class PeerOpmlImport : public OpmlImportTest, public testing::WithParamInterface<std::string> { };

// Every collected OPML file with channels imports all of them, at any depth,
// each once; what we export of it imports back into us unchanged.
TEST_P(PeerOpmlImport, ImportsEveryChannelOnceAndRoundTrips)
{
    const QString file = PeerDataDir() + QLatin1Char('/') + QString::fromStdString(GetParam());
    // The file is read once apart from the import to learn what it holds. channels points into
    // this result, so read must stay in scope until the checks are done.
    const OpmlReadResult read = OpmlReader::ReadHost(file);
    ASSERT_TRUE(read.tree);
    std::vector<const ChannelEntry*> channels;
    CollectChannels(read.tree->entries, channels);
    // A command line ("|~/fetch_tweets.py") or any other address that is
    // not a web one is skipped, never subscribed.
    const auto web = std::partition(channels.begin(), channels.end(), [](const ChannelEntry* c) {
        return c->xmlUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            || c->xmlUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    });
    // partition has moved the web addresses to the front, and web marks the first of the others.
    // With five channels of which two are not web ones it stands at index 3, and the distance to
    // the end is 2. This must be counted before the erase, which invalidates the iterator.
    const auto skipped = int(std::distance(web, channels.end()));
    channels.erase(web, channels.end());

    ASSERT_TRUE(model.LoadTree(QString()));
    const OpmlImportResult result = OpmlImport::FromHostFile(model, file);
    ASSERT_EQ(result.outcome, OpmlImportResult::Outcome::Added) << result.Message().toStdString();
    // The list was empty before the import, so each channel in it must have been counted as added.
    EXPECT_EQ(size_t(result.added), model.Channels().size());
    EXPECT_EQ(result.skipped, skipped);
    QSet<QString> keys;
    for (const ChannelEntry* c : channels) {
        // Subscribed by its address, or the one of its title came first.
        EXPECT_TRUE(model.Index().FindChannelByUrl(c->xmlUrl)
            || model.Index().FindChannelByFileName(ChannelFileName(c->title)))
            << c->xmlUrl.toStdString();
        // Addresses that differ only in ways the key ignores fall together in the set, as the
        // import treats them as one feed.
        keys.insert(FeedUrlKey(c->xmlUrl));
    }
    // An upper bound and not an equality: two channels with different addresses but the same title
    // also end up as one subscription, so the list may be shorter than the set of keys.
    EXPECT_LE(model.Channels().size(), size_t(keys.size()));
    // Again: all added, unless the file is damaged, when that cannot be known.
    EXPECT_EQ(OpmlImport::FromHostFile(model, file).outcome,
        read.wellFormed ? OpmlImportResult::Outcome::NothingNew : OpmlImportResult::Outcome::Damaged);

    const QString exported = QStringLiteral("\\My Documents\\round.opml");
    ASSERT_TRUE(OpmlExport::ToFile(model, exported).written);
    // Both views are kept as plain text, because the load below replaces the tree they were taken
    // from.
    const std::string treeBefore = EntryLines(model.Tree()->entries);
    const QStringList before = ChannelLines(model);
    ASSERT_TRUE(FileSystem::DeleteFile(SubscriptionFile()));
    ASSERT_TRUE(model.LoadTree(QString()));
    ASSERT_TRUE(model.Channels().empty());
    EXPECT_EQ(OpmlImport::FromFile(model, exported).added, result.added);
    EXPECT_EQ(ChannelLines(model), before);
    EXPECT_EQ(EntryLines(model.Tree()->entries), treeBefore);
}

// gtest calls this while it registers the tests, before any fixture exists. It therefore uses host
// paths only and needs neither device nor session.
std::vector<std::string> PeerFilesWithChannels()
{
    std::vector<std::string> files;
    for (const std::string& file : PeerOpmlFiles()) {
        const auto tree
            = OpmlReader::ReadHostFile(PeerDataDir() + QLatin1Char('/') + QString::fromStdString(file));
        // Filled anew for each file, as its pointers are valid only while that file's tree lives.
        std::vector<const ChannelEntry*> channels;
        if (tree)
            CollectChannels(tree->entries, channels);
        // Files that cannot be read or hold no channels are left out, because the round trip
        // demands the outcome Added.
        if (!channels.empty())
            files.push_back(file);
    }
    return files;
}

// The parameters are paths with slashes and dots, which gtest does not allow in test names, so
// TestNameOf supplies the name.
INSTANTIATE_TEST_SUITE_P(Files, PeerOpmlImport, testing::ValuesIn(PeerFilesWithChannels()),
    [](const testing::TestParamInfo<std::string>& info) { return TestNameOf(info.param); });

} // namespace
