// SPDX-License-Identifier: MIT
#include "subscriptions/OpmlImport.h"

#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "net/NormalizeUrl.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "subscriptions/AppModel.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/OpmlExport.h"
#include "subscriptions/PeerFiles.h"
#include "subscriptions/TreeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::FileSystem;

QString Fixture(const char* name) { return QStringLiteral(TEST_DATA_DIR "/opml/") + QLatin1String(name); }

/// "title|xmlUrl" of every listed channel, in list order.
QStringList ChannelLines(const AppModel& model)
{
    QStringList lines;
    for (const auto& c : model.Channels())
        lines << c->entry->title + QLatin1Char('|') + c->entry->xmlUrl;
    return lines;
}

void CollectChannels(
    const std::vector<std::unique_ptr<ChannelEntry>>& entries, std::vector<const ChannelEntry*>& out)
{
    for (const auto& e : entries) {
        if (e->kind == EntryKindChannel)
            out.push_back(e.get());
        CollectChannels(e->children, out);
    }
}

class OpmlImportTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CSettings::CreateAndLoad());
        model.Reset();
    }
    void TearDown() override
    {
        model.Reset();
        CSettings::SaveAndDestroy();
    }

    QString SubscriptionFile() const { return CSettings::GetSubscriptionFilePath(); }
    QByteArray Subscriptions() const { return FileSystem::ReadAll(SubscriptionFile()).value_or("<none>"); }
    /// A saved subscription file with these channels.
    void Subscribe(const QStringList& titles)
    {
        ASSERT_TRUE(model.LoadTree(QString()));
        for (const QString& t : titles) {
            auto entry = std::make_unique<ChannelEntry>();
            entry->title = t;
            entry->xmlUrl = QStringLiteral("http://example.org/") + t;
            entry->kind = EntryKindChannel;
            auto record = Channel::ForNewEntry(std::move(entry));
            ASSERT_TRUE(model.AddChannel(record));
        }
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
    ScopedEnv homeEnv {"HOME", home.path().toUtf8()};
    TempDevice device;
    AppModel& model = AppModel::Instance();
};

struct FileCase {
    const char* file;
    OpmlImportResult::Outcome outcome;
    int added;
    const char* text;
    const char* detail = "";
    std::vector<const char*> channels = {}; ///< the list afterwards, "title|xmlUrl"
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.file; }

class OpmlImportFiles : public OpmlImportTest, public testing::WithParamInterface<FileCase> { };

TEST_P(OpmlImportFiles, AddsEveryNewChannelOnceAndSavesOnlyWhenOneWasAdded)
{
    const FileCase& c = GetParam();
    Subscribe({QStringLiteral("Morning Briefing")});
    const QByteArray before = Subscriptions();

    const OpmlImportResult result = OpmlImport::FromHostFile(Fixture(c.file));
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.added, c.added);
    EXPECT_EQ(result.text, QString::fromUtf8(c.text));
    EXPECT_EQ(result.detail, QString::fromUtf8(c.detail));
    EXPECT_EQ(result.IsError(), c.outcome == OpmlImportResult::Outcome::Incorrect);
    QStringList expected {QStringLiteral("Morning Briefing|http://example.org/Morning Briefing")};
    for (const char* line : c.channels)
        expected << QString::fromUtf8(line);
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(ChannelLines(model), expected);

    if (c.added == 0) {
        EXPECT_EQ(Subscriptions(), before);
        return;
    }
    // Saved once, and it reads back as the model holds it.
    EXPECT_NE(Subscriptions(), before);
    const QStringList inMemory = ChannelLines(model);
    ASSERT_TRUE(model.LoadTree(QString()));
    EXPECT_EQ(ChannelLines(model), inMemory);
}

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
            "the file cannot be read"}));

TEST_F(OpmlImportTest, OnlySubscribedChannelsNeverRewriteTheSubscriptionFile)
{
    ASSERT_TRUE(model.LoadTree(QString()));
    ASSERT_EQ(OpmlImport::FromHostFile(Fixture("folder_with_channels.opml")).added, 4);
    const QString bak = device.Host(SubscriptionFile() + QStringLiteral(".bak"));
    QFile::remove(bak);
    const QByteArray before = Subscriptions();
    const QDateTime modified = QFileInfo(device.Host(SubscriptionFile())).lastModified();

    const OpmlImportResult again = OpmlImport::FromHostFile(Fixture("folder_with_channels.opml"));
    EXPECT_EQ(again.outcome, OpmlImportResult::Outcome::NothingNew);
    EXPECT_EQ(again.text, QStringLiteral("All channels in the imported OPML have already been added."));
    EXPECT_FALSE(again.IsError());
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
    ASSERT_TRUE(QDir().mkpath(host + QStringLiteral("/blocker")));

    const OpmlImportResult result = OpmlImport::FromHostFile(Fixture("import_phone_client.opml"));
    EXPECT_EQ(result.outcome, OpmlImportResult::Outcome::NotSaved);
    EXPECT_TRUE(result.IsError());
    EXPECT_EQ(result.added, 0);
    EXPECT_EQ(result.text, QStringLiteral("The subscriptions could not be saved, so no channel was added."));
    EXPECT_EQ(ChannelLines(model), QStringList {QStringLiteral("Kept|http://example.org/Kept")});
    EXPECT_EQ(model.Tree()->entries.size(), 1u);
    EXPECT_EQ(model.FindChannelByUrl(QStringLiteral("https://sky.example.org/podcast.xml")), nullptr);

    // Without a tree (an unreadable subscription file) nothing is added
    // either, and it is not "all added already".
    model.Reset();
    EXPECT_EQ(OpmlImport::FromHostFile(Fixture("import_phone_client.opml")).outcome,
        OpmlImportResult::Outcome::NotSaved);
}

TEST_F(OpmlImportTest, FiveHundredChannelsInFoldersImportFlatOnce)
{
    Subscribe({QStringLiteral("Channel 7"), QStringLiteral("Channel 300")});
    QByteArray body;
    for (int folder = 0; folder < 10; ++folder) {
        body += "<outline text=\"Folder " + QByteArray::number(folder) + "\">\n";
        for (int i = folder * 50; i < folder * 50 + 50; ++i)
            body += "  <outline type=\"rss\" text=\"Channel " + QByteArray::number(i)
                + "\" xmlUrl=\"http://example.org/Channel " + QByteArray::number(i) + "\"/>\n";
        body += "</outline>\n";
    }
    device.WriteFile(QStringLiteral("\\My Documents\\Podcasts\\many.opml"),
        "<?xml version=\"1.0\"?><opml version=\"2.0\"><head/><body>\n" + body + "</body></opml>\n");

    const OpmlImportResult result
        = OpmlImport::FromFile(QStringLiteral("\\My Documents\\Podcasts\\many.opml"));
    EXPECT_EQ(result.outcome, OpmlImportResult::Outcome::Added);
    EXPECT_EQ(result.added, 498);
    EXPECT_EQ(model.Channels().size(), 500u);
    EXPECT_EQ(model.Tree()->entries.size(), 500u);
    for (const auto& e : model.Tree()->entries)
        EXPECT_TRUE(e->children.empty());
    ASSERT_TRUE(model.LoadTree(QString()));
    EXPECT_EQ(model.Channels().size(), 500u);
    EXPECT_EQ(OpmlImport::FromFile(QStringLiteral("\\My Documents\\Podcasts\\many.opml")).added, 0);
}

// A chooser in the home folder picks the user's own file: the device path
// reaches it through the home mapping.
TEST_F(OpmlImportTest, ExportAndImportThroughTheHomeFolder)
{
    Subscribe({QStringLiteral("One & Two"), QStringLiteral("Drei: Vier")});
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Downloads")));
    const QString devicePath = QStringLiteral("\\Home\\Downloads\\export.opml");

    const OpmlExportResult written = OpmlExport::ToFile(devicePath);
    EXPECT_TRUE(written.written);
    EXPECT_EQ(written.text, devicePath + QStringLiteral("\r\ncreated."));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("Downloads/export.opml"))));

    const QStringList before = ChannelLines(model);
    ASSERT_TRUE(FileSystem::DeleteFile(SubscriptionFile()));
    ASSERT_TRUE(model.LoadTree(QString()));
    EXPECT_TRUE(model.Channels().empty());
    EXPECT_EQ(OpmlImport::FromFile(devicePath).added, 2);
    EXPECT_EQ(ChannelLines(model), before);
}

TEST_F(OpmlImportTest, ExportReportsAMissingFolderOrName)
{
    Subscribe({QStringLiteral("One")});
    for (const char* path : {"\\No Such Folder\\export.opml", "\\My Documents\\", "\\My Documents"}) {
        const OpmlExportResult result = OpmlExport::ToFile(QString::fromUtf8(path));
        EXPECT_FALSE(result.written) << path;
        EXPECT_EQ(result.text, QStringLiteral("Creating %1\r\n failed.").arg(QString::fromUtf8(path)));
    }
    EXPECT_EQ(OpmlExport::DefaultFolder(), QStringLiteral("\\My Documents\\Podcasts"));
    EXPECT_TRUE(FileSystem::IsFolder(OpmlExport::DefaultFolder()));
    const QString path = OpmlExport::DefaultFolder() + QLatin1Char('\\') + OpmlExport::kDefaultFileName;
    EXPECT_TRUE(OpmlExport::ToFile(path).written);
    const auto tree = OpmlReader::ReadFile(path);
    ASSERT_TRUE(tree);
    EXPECT_EQ(EntryLines(tree->entries), EntryLines(model.Tree()->entries));
}

class PeerOpmlImport : public OpmlImportTest, public testing::WithParamInterface<std::string> { };

// Every collected OPML file with channels imports all of them, at any depth,
// each once; what we export of it imports back into us unchanged.
TEST_P(PeerOpmlImport, ImportsEveryChannelOnceAndRoundTrips)
{
    const QString file = PeerDataDir() + QLatin1Char('/') + QString::fromStdString(GetParam());
    const auto tree = OpmlReader::ReadHostFile(file);
    ASSERT_TRUE(tree);
    std::vector<const ChannelEntry*> channels;
    CollectChannels(tree->entries, channels);

    ASSERT_TRUE(model.LoadTree(QString()));
    const OpmlImportResult result = OpmlImport::FromHostFile(file);
    ASSERT_EQ(result.outcome, OpmlImportResult::Outcome::Added) << result.Message().toStdString();
    EXPECT_EQ(size_t(result.added), model.Channels().size());
    QSet<QString> keys;
    for (const ChannelEntry* c : channels) {
        // Subscribed by its address, or the one of its title came first.
        EXPECT_TRUE(
            model.FindChannelByUrl(c->xmlUrl) || model.FindChannelByFileName(ChannelFileName(c->title)))
            << c->xmlUrl.toStdString();
        keys.insert(FeedUrlKey(c->xmlUrl));
    }
    EXPECT_LE(model.Channels().size(), size_t(keys.size()));
    EXPECT_EQ(OpmlImport::FromHostFile(file).outcome, OpmlImportResult::Outcome::NothingNew);

    const QString exported = QStringLiteral("\\My Documents\\round.opml");
    ASSERT_TRUE(OpmlExport::ToFile(exported).written);
    const std::string treeBefore = EntryLines(model.Tree()->entries);
    const QStringList before = ChannelLines(model);
    ASSERT_TRUE(FileSystem::DeleteFile(SubscriptionFile()));
    ASSERT_TRUE(model.LoadTree(QString()));
    ASSERT_TRUE(model.Channels().empty());
    EXPECT_EQ(OpmlImport::FromFile(exported).added, result.added);
    EXPECT_EQ(ChannelLines(model), before);
    EXPECT_EQ(EntryLines(model.Tree()->entries), treeBefore);
}

std::vector<std::string> PeerFilesWithChannels()
{
    std::vector<std::string> files;
    for (const std::string& file : PeerOpmlFiles()) {
        const auto tree
            = OpmlReader::ReadHostFile(PeerDataDir() + QLatin1Char('/') + QString::fromStdString(file));
        std::vector<const ChannelEntry*> channels;
        if (tree)
            CollectChannels(tree->entries, channels);
        if (!channels.empty())
            files.push_back(file);
    }
    return files;
}

INSTANTIATE_TEST_SUITE_P(Files, PeerOpmlImport, testing::ValuesIn(PeerFilesWithChannels()),
    [](const testing::TestParamInfo<std::string>& info) { return TestNameOf(info.param); });

} // namespace
