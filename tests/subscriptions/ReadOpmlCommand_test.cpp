// SPDX-License-Identifier: MIT
#include "helpers/CliProcess.h"
#include "subscriptions/ChannelTreeJson.h"
#include "subscriptions/OpmlReader.h"
#include "subscriptions/PeerFiles.h"
#include "subscriptions/TreeText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#ifdef PODCASTS_CLI

namespace {

// PODCASTS_CLI has to expand to a string literal, because QStringLiteral accepts nothing else.
// Without the macro no test here is compiled.
CliRun RunCli(const QStringList& args) { return RunProgram(QStringLiteral(PODCASTS_CLI), args); }

QString Fixture(const char* name) { return QStringLiteral(TEST_DATA_DIR "/opml/") + QLatin1String(name); }

// Comparing whole sorted key lists catches a field that was added as well as one that went
// missing, without depending on key order.
QStringList SortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

TEST(ReadOpmlCommand, PrintsTheTreeWithEveryField)
{
    const CliRun run = RunCli({QStringLiteral("read-opml"), Fixture("attribute_names_capitalised.opml")});
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.err.isEmpty());
    QJsonParseError error;
    const QJsonObject tree = QJsonDocument::fromJson(run.out, &error).object();
    // A failed parse leaves an empty object behind, so this check has to stop the test before the
    // field comparisons turn into misleading failures.
    ASSERT_EQ(error.error, QJsonParseError::NoError);

    EXPECT_EQ(SortedKeys(tree),
        Sorted({"title", "ownerName", "ownerEmail", "version", "namespaceUri", "namespaceAttribute",
            "entries"}));
    EXPECT_EQ(tree[QStringLiteral("title")].toString(), QStringLiteral("Capitals"));
    EXPECT_EQ(tree[QStringLiteral("version")].toString(), QStringLiteral("1.1"));
    const QJsonArray entries = tree[QStringLiteral("entries")].toArray();
    ASSERT_EQ(entries.size(), 2);
    const QJsonObject loud = entries[0].toObject();
    EXPECT_EQ(SortedKeys(loud),
        Sorted({"title", "text", "description", "type", "version", "url", "xmlUrl", "htmlUrl", "kind",
            "flags", "children"}));
    EXPECT_EQ(loud[QStringLiteral("title")].toString(), QStringLiteral("Loud"));
    EXPECT_EQ(loud[QStringLiteral("xmlUrl")].toString(), QStringLiteral("http://a.example/feed"));
    // Compared as a QJsonValue instead of through toInt(), so the kind must be a JSON number; the
    // string "2" would fail.
    EXPECT_EQ(loud[QStringLiteral("kind")], QJsonValue(2));
    EXPECT_EQ(loud[QStringLiteral("flags")].toString(), QStringLiteral("sync;"));
    EXPECT_EQ(loud[QStringLiteral("children")].toArray().size(), 0);

    const CliRun nested = RunCli({QStringLiteral("read-opml"), Fixture("folder_with_channels.opml")});
    ASSERT_EQ(nested.exitCode, 0);
    const QJsonArray top = QJsonDocument::fromJson(nested.out).object()[QStringLiteral("entries")].toArray();
    ASSERT_EQ(top.size(), 3);
    const QJsonObject folder = top[1].toObject();
    EXPECT_EQ(folder[QStringLiteral("kind")], QJsonValue(1));
    const QJsonArray children = folder[QStringLiteral("children")].toArray();
    ASSERT_EQ(children.size(), 2);
    // Follows top[1], its second child and that child's first child, so a channel in a folder
    // within a folder must reach the output at its own depth.
    EXPECT_EQ(
        children[1].toObject()[QStringLiteral("children")].toArray()[0].toObject()[QStringLiteral("title")],
        QJsonValue(QStringLiteral("Nested two")));
}

TEST(ReadOpmlCommand, FailsWithOneLineWhenThereIsNoTree)
{
    for (const char* file :
        {"no_opml_element.opml", "not_xml.opml", "empty_file.opml", "missing_file.opml"}) {
        // The checks in the loop mostly carry on after a failure, so the trace tells which file a
        // message belongs to.
        SCOPED_TRACE(file);
        const CliRun run = RunCli({QStringLiteral("read-opml"), Fixture(file)});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith("read-opml: ")) << run.err.constData();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
    }
    const CliRun none = RunCli({QStringLiteral("read-opml")});
    // Exit code 2 stands for a missing argument and 1 for a file that gives no tree; scripts can
    // tell the two apart.
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.err.count('\n'), 1);
}

TEST(ReadOpmlCommand, HelpNamesTheCommandAndItsArgument)
{
    const CliRun run = RunCli({QStringLiteral("read-opml"), QStringLiteral("--help")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("podcasts-cli read-opml")) << run.out.constData();
    EXPECT_TRUE(run.out.contains("FILE"));
}

// The parameter is a file name relative to PeerDataDir(), and each file becomes a test of its own.
class PeerOpmlCommand : public testing::TestWithParam<std::string> { };

// No crash and no sanitizer report on any file, and the command prints just
// what the reader reads.
TEST_P(PeerOpmlCommand, PrintsWhatTheReaderReads)
{
    const QString path = PeerDataDir() + QLatin1Char('/') + QString::fromStdString(GetParam());
    const CliRun run = RunCli({QStringLiteral("read-opml"), path});
    ASSERT_TRUE(run.finished) << run.err.constData();
    // A sanitizer can print its report and let the program go on to a normal exit, so the error
    // output is searched as well as the exit code.
    EXPECT_FALSE(run.err.contains("Sanitizer")) << run.err.constData();
    EXPECT_FALSE(run.err.contains("runtime error")) << run.err.constData();

    const auto tree = OpmlReader::ReadHostFile(path);
    // A file without a tree is a valid case here: the test doesn't fix which files are readable,
    // only that the command and the reader agree.
    if (!tree) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // QJsonObject equality ignores key order and formatting, so only the content of the two trees
    // counts.
    EXPECT_EQ(QJsonDocument::fromJson(run.out).object(), ChannelTreeToJson(*tree));
}

// gtest takes only letters, digits and underscores in a parameter's test name, hence the
// conversion of the file name.
INSTANTIATE_TEST_SUITE_P(Files, PeerOpmlCommand, testing::ValuesIn(PeerOpmlFiles()),
    [](const testing::TestParamInfo<std::string>& info) { return TestNameOf(info.param); });

} // namespace

#endif
