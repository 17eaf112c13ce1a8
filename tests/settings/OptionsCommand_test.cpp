// SPDX-License-Identifier: MIT
// podcasts-cli options, run as a process on a device of its own.
#include "helpers/CliProcess.h"
#include "helpers/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef PODCASTS_CLI

namespace {

// Runs podcasts-cli as a separate process for each command and judges it by exit code, printed
// text and JSON. State passes between commands through the temporary device root, which
// PODCASTS_DEVICE_ROOT names, so folders made or removed between two runs are what the next run
// finds. Each test begins with a plain options run, which seeds the registry file and makes My
// Storage; MapCard and RemoveFolder depend on that. Json and Rows read the state back by starting
// the program again, so they show what was stored and not what a command merely printed.
class OptionsCommand : public testing::Test {
protected:
    // PODCASTS_CLI has to be a macro that expands to a string literal, as QStringLiteral accepts
    // nothing else.
    CliRun Cli(const QStringList& args) { return RunProgram(QStringLiteral(PODCASTS_CLI), args); }
    QJsonObject Json()
    {
        const CliRun run = Cli({QStringLiteral("options"), QStringLiteral("--json")});
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        // A bad exit code is recorded without stopping the test. Output that is not JSON gives an
        // empty object, so the caller's own comparisons fail as well.
        return QJsonDocument::fromJson(run.out).object();
    }
    /// "storage:present:chosen" of each location.
    QStringList Rows()
    {
        QStringList rows;
        // toArray returns an array of its own, which the loop keeps alive after the temporary
        // object from Json is gone.
        for (const QJsonValue& v : Json()[QStringLiteral("locations")].toArray()) {
            const QJsonObject l = v.toObject();
            rows << QStringLiteral("%1:%2:%3")
                        .arg(l[QStringLiteral("storage")].toString(),
                            l[QStringLiteral("present")].toBool() ? QStringLiteral("present")
                                                                  : QStringLiteral("absent"),
                            l[QStringLiteral("chosen")].toBool() ? QStringLiteral("chosen")
                                                                 : QStringLiteral("-"));
        }
        return rows;
    }
    /// Maps the storage card onto a host folder in the store, as a user does
    /// by hand; "plain" marks it a plain folder.
    void MapCard(const QString& host, bool plain)
    {
        // The file exists only after the program has run once on this device; without that the
        // open below fails.
        QFile file(m_root.filePath(QStringLiteral("Windows/registry.json")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject store = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        // Qt's JSON objects are values: this is a copy, and the changes count only once it is put
        // back into store below.
        QJsonObject machine = store[QStringLiteral("HKEY_LOCAL_MACHINE")].toObject();
        QJsonObject mounts;
        mounts[QStringLiteral("Storage Card")]
            = QJsonObject {{QStringLiteral("data"), host}, {QStringLiteral("type"), QStringLiteral("sz")}};
        machine[QStringLiteral("Platform\\Mounts")] = mounts;
        // Stored even when left empty, so mapping with plain false also clears a mark set by an
        // earlier call.
        QJsonObject marks;
        if (plain)
            marks[QStringLiteral("Storage Card")] = QJsonObject {
                {QStringLiteral("data"), 1}, {QStringLiteral("type"), QStringLiteral("dword")}};
        machine[QStringLiteral("Platform\\PlainFolders")] = marks;
        store[QStringLiteral("HKEY_LOCAL_MACHINE")] = machine;
        // Truncating keeps the tail of a longer old document from staying behind the new one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(store).toJson());
    }
    // A failed ASSERT leaves only this helper; the test that called it goes on with the failure
    // recorded.
    void MakeFolder(const char* name) { ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromUtf8(name))); }
    void RemoveFolder(const char* name)
    {
        ASSERT_TRUE(QDir(m_root.filePath(QString::fromUtf8(name))).removeRecursively());
    }

    // Declared before m_env, which takes its path while being constructed and is destroyed first,
    // while the folder still exists.
    QTemporaryDir m_root;
    ScopedEnv m_env {"PODCASTS_DEVICE_ROOT", m_root.path().toUtf8()};
};

TEST_F(OptionsCommand, ShowsTheThreeLocationsWithTheChosenOneMarked)
{
    // The first start makes the internal storage and chooses it.
    const CliRun first = Cli({QStringLiteral("options")});
    ASSERT_EQ(first.exitCode, 0) << first.err.constData();
    // value(1) is the second line, the internal storage, and gives an empty array if the output is
    // too short, so the check fails cleanly.
    EXPECT_TRUE(first.out.split('\n').value(1).startsWith("* internal My Storage       present "))
        << first.out.constData();
    RemoveFolder("My Storage");
    const CliRun run = Cli({QStringLiteral("options")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    const QList<QByteArray> lines = run.out.split('\n');
    // Three locations, each ending in a newline, split into four parts, the last one empty.
    ASSERT_EQ(lines.size(), 4) << run.out.constData();
    // The internal storage is chosen but not there: the screen would show
    // My Device selected.
    EXPECT_TRUE(lines[0].startsWith("* device   My Device        present ")) << lines[0].constData();
    EXPECT_TRUE(lines[0].endsWith(" free  \\My Documents\\Podcasts")) << lines[0].constData();
    EXPECT_EQ(lines[1], "  internal My Storage       absent");
    EXPECT_EQ(lines[2], "  card     Storage Card     absent");
    // The JSON gives the stored choice, still 1, although the text marks the device line while the
    // folder is away.
    EXPECT_EQ(Json()[QStringLiteral("defaultStorage")], QJsonValue(1));

    MakeFolder("My Storage");
    // Bringing the folder back is enough to move the mark to internal again; no --storage command
    // is needed.
    EXPECT_EQ(Rows(),
        (QStringList {QStringLiteral("device:present:-"), QStringLiteral("internal:present:chosen"),
            QStringLiteral("card:absent:-")}));
}

// Downloads go to the card only while it is there: a mapped folder with
// nothing mounted on it lies on the system disk.
TEST_F(OptionsCommand, AMappedCardFolderIsPresentOnlyWhenMarkedPlain)
{
    ASSERT_EQ(Cli({QStringLiteral("options")}).exitCode, 0); // the store, seeded
    QTemporaryDir card;
    // The host folder exists but is neither marked plain nor a mount, so the card must count as
    // absent.
    MapCard(card.path(), false);
    EXPECT_TRUE(Rows().contains(QStringLiteral("card:absent:-"))) << Rows().join(u' ').toStdString();
    const CliRun refused
        = Cli({QStringLiteral("options"), QStringLiteral("--storage"), QStringLiteral("card")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("Storage card is not inserted.")) << refused.err.constData();

    // The folder is the same as before; only the mark differs, so the changed result rests on it
    // alone.
    MapCard(card.path(), true);
    EXPECT_TRUE(Rows().contains(QStringLiteral("card:present:-"))) << Rows().join(u' ').toStdString();
    EXPECT_EQ(
        Cli({QStringLiteral("options"), QStringLiteral("--storage"), QStringLiteral("card")}).exitCode, 0);
}

TEST_F(OptionsCommand, AMappedCardFolderWithACardMountedOnItIsPresent)
{
    ASSERT_EQ(Cli({QStringLiteral("options")}).exitCode, 0);
    QTemporaryDir card;
    MapCard(card.path(), false);
    // A file system mounted in a mount namespace of the command's own, where
    // the machine lets this user make one.
    const CliRun run = RunProgram(QStringLiteral("unshare"),
        {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("mount -t tmpfs card \"$1\" || exit 77; exec \"$2\" options --json"),
            QStringLiteral("sh"), card.path(), QStringLiteral(PODCASTS_CLI)});
    // Skips when unshare did not finish, when the script's mount was refused, which it reports as
    // 77, or when a failure left no output. A failure that did print something goes on to the
    // assertion below.
    if (!run.finished || run.exitCode == 77 || (run.exitCode != 0 && run.out.isEmpty()))
        GTEST_SKIP() << "no mount namespace here: " << run.err.constData();
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // Starts as false, so a list without any card entry fails the test too.
    bool present = false;
    for (const QJsonValue& v :
        QJsonDocument::fromJson(run.out).object()[QStringLiteral("locations")].toArray())
        if (v[QStringLiteral("storage")].toString() == QStringLiteral("card"))
            present = v[QStringLiteral("present")].toBool();
    EXPECT_TRUE(present) << run.out.constData();
    // Outside that namespace the same folder is still the empty one.
    EXPECT_TRUE(Rows().contains(QStringLiteral("card:absent:-")));
}

TEST_F(OptionsCommand, StorageSetsBothValuesAndRefusesAnAbsentCard)
{
    ASSERT_EQ(Cli({QStringLiteral("options")}).exitCode, 0); // the first start
    // The folder stays away for the rest of the test, which is why choosing internal is refused
    // further down.
    RemoveFolder("My Storage");
    const CliRun refused
        = Cli({QStringLiteral("options"), QStringLiteral("--storage"), QStringLiteral("card")});
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_EQ(refused.err, "Storage card is not inserted. \nPlease check the storage card.\n");
    // The refused command stored nothing: the backup is still the 1 from the first start.
    EXPECT_EQ(Json()[QStringLiteral("defaultStorageBackup")], QJsonValue(1));

    MakeFolder("Storage Card");
    const CliRun card = Cli({QStringLiteral("options"), QStringLiteral("--storage"), QStringLiteral("card")});
    EXPECT_EQ(card.exitCode, 0) << card.err.constData();
    // A successful change prints the list with the new mark; the card is its third line.
    EXPECT_TRUE(card.out.split('\n').value(2).startsWith("* card     Storage Card     present "))
        << card.out.constData();
    const QJsonObject json = Json();
    EXPECT_EQ(json[QStringLiteral("defaultStorage")], QJsonValue(2));
    // Both values have to change. With a backup left at 1, the next load would take 1 back over
    // the new 2.
    EXPECT_EQ(json[QStringLiteral("defaultStorageBackup")], QJsonValue(2));

    // Uses the joined form with an equals sign, which must work like the two separate arguments
    // above.
    const CliRun device = Cli({QStringLiteral("options"), QStringLiteral("--storage=device")});
    EXPECT_EQ(device.exitCode, 0) << device.err.constData();
    EXPECT_EQ(Json()[QStringLiteral("defaultStorageBackup")], QJsonValue(0));
    EXPECT_EQ(Rows(),
        (QStringList {QStringLiteral("device:present:chosen"), QStringLiteral("internal:absent:-"),
            QStringLiteral("card:present:-")}));

    const CliRun internal
        = Cli({QStringLiteral("options"), QStringLiteral("--storage"), QStringLiteral("internal")});
    EXPECT_EQ(internal.exitCode, 1);
    EXPECT_FALSE(internal.err.isEmpty());
    // An unknown name exits with 2, apart from the 1 given for a known location that is absent.
    EXPECT_EQ(
        Cli({QStringLiteral("options"), QStringLiteral("--storage"), QStringLiteral("floppy")}).exitCode, 2);
    // Still 0 from the device command, so neither of the two failed commands touched the choice.
    EXPECT_EQ(Json()[QStringLiteral("defaultStorage")], QJsonValue(0));
}

} // namespace

#endif
