// SPDX-License-Identifier: MIT
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "platform/Registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

using platform::Hive;
using platform::Registry;

// A new device has no store, so every value read here comes from the defaults.
TEST(RegistryStore, FirstStartHasTheDeviceDefaults)
{
    TempDevice device;
    TestSession session {device};
    const Registry& reg = session.Registry();
    // This key is written with a leading backslash and the next one without; both spellings must
    // reach the same key.
    EXPECT_EQ(reg.GetString(Hive::LocalMachine, QStringLiteral("\\System\\State\\Quorvex\\SDCARD"),
                  QStringLiteral("InStorageFolder")),
        QStringLiteral("My Storage"));
    EXPECT_EQ(reg.GetString(Hive::LocalMachine, QStringLiteral("System\\State\\Quorvex\\SDCARD"),
                  QStringLiteral("ExStorageFolder")),
        QStringLiteral("Storage Card"));
    EXPECT_EQ(reg.GetDword(Hive::LocalMachine, QStringLiteral("\\System\\State\\Connections\\Desktop"),
                  QStringLiteral("Count")),
        0u);
    EXPECT_TRUE(reg.GetString(Hive::LocalMachine, QStringLiteral("Security\\Internet Explorer\\User Agent"),
                       QStringLiteral("CustomBase"))
                    .value_or(QString())
                    .startsWith(QLatin1String("Podcasts/")));
    // An empty value name means the key's default value. It is a lookup in two steps: ".mp3" names
    // a class, and the class's key holds the command that opens the file.
    const auto cls = reg.GetString(Hive::ClassesRoot, QStringLiteral(".mp3"), QString());
    ASSERT_TRUE(cls.has_value());
    EXPECT_FALSE(reg.GetString(Hive::ClassesRoot, *cls + QStringLiteral("\\Shell\\Open\\Command"), QString())
                     .value_or(QString())
                     .isEmpty());
    // The defaults are written out at the first start and do not wait for the first change.
    EXPECT_TRUE(QFile::exists(device.Host(QStringLiteral("\\Windows\\registry.json"))));
}

TEST(RegistryStore, ValuesPersistAndCompareWithoutCase)
{
    TempDevice device;
    TestSession session {device};
    Registry& reg = session.Registry();
    ASSERT_TRUE(
        reg.SetDword(Hive::CurrentUser, QStringLiteral("Software\\A\\B"), QStringLiteral("Count"), 42));
    // The accented letter checks that text outside ASCII survives the way to the file and back.
    ASSERT_TRUE(reg.SetString(Hive::CurrentUser, QStringLiteral("Software\\A\\B"), QStringLiteral("Name"),
        QStringLiteral("x\u00e9")));
    EXPECT_EQ(
        reg.GetDword(Hive::CurrentUser, QStringLiteral("software\\a\\b\\"), QStringLiteral("COUNT")), 42u);
    // A number is not converted when it is asked for as a string; the answer is empty, as it is
    // for a missing value.
    EXPECT_FALSE(reg.GetString(Hive::CurrentUser, QStringLiteral("Software\\A\\B"), QStringLiteral("Count")));
    // The hives are separate: the same key and name in another hive find nothing.
    EXPECT_FALSE(reg.GetDword(Hive::LocalMachine, QStringLiteral("Software\\A\\B"), QStringLiteral("Count")));

    reg.LoadFrom(reg.FilePath()); // as the next start would
    EXPECT_EQ(
        reg.GetDword(Hive::CurrentUser, QStringLiteral("Software\\A\\B"), QStringLiteral("Count")), 42u);
    EXPECT_EQ(reg.GetString(Hive::CurrentUser, QStringLiteral("Software\\A\\B"), QStringLiteral("Name")),
        QStringLiteral("x\u00e9"));
    EXPECT_EQ(reg.ValueNames(Hive::CurrentUser, QStringLiteral("Software\\A\\B")).size(), 2);
    // Deleting ignores case too: "count" removes the value written as "Count".
    EXPECT_TRUE(
        reg.DeleteValue(Hive::CurrentUser, QStringLiteral("Software\\A\\B"), QStringLiteral("count")));
    EXPECT_FALSE(reg.GetDword(Hive::CurrentUser, QStringLiteral("Software\\A\\B"), QStringLiteral("Count")));
}

TEST(RegistryStore, AnInterruptedSaveLeavesThePreviousStoreWhole)
{
    TempDevice device;
    TestSession session {device};
    Registry& reg = session.Registry();
    ASSERT_TRUE(reg.SetDword(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("V"), 1));
    // Makes the next save break off after 40 bytes, as a crash or a full disk would, and SetDword
    // has to report it.
    reg.FailNextSaveAfterBytesForTest(40);
    EXPECT_FALSE(reg.SetDword(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("V"), 2));
    // Reading the file again drops what is in memory, so the 1 below is what the disk really holds
    // after the failed attempt to save 2.
    reg.LoadFrom(reg.FilePath());
    EXPECT_EQ(reg.GetDword(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("V")), 1u);
}

// Four threads write 25 values each into keys of their own, all through one Registry and one file,
// so an update lost between reading and saving would leave a key with fewer than 25.
TEST(RegistryStore, ConcurrentWritersLoseNothing)
{
    TempDevice device;
    TestSession session {device};
    Registry& reg = session.Registry();
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is copied because the loop changes it while the threads run. The registry is
        // captured by reference, which is fine as long as all threads are joined before the test
        // ends.
        threads.append(QThread::create([&reg, t] {
            for (int i = 0; i < 25; ++i)
                reg.SetDword(Hive::CurrentUser, QStringLiteral("T%1").arg(t), QStringLiteral("v%1").arg(i),
                    std::uint32_t(i));
        }));
        threads.last()->start();
    }
    for (QThread* th : threads) {
        th->wait();
        delete th;
    }
    // The counts are taken from the file, not from memory, so the last save has to contain the
    // work of all threads.
    reg.LoadFrom(reg.FilePath());
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(reg.ValueNames(Hive::CurrentUser, QStringLiteral("T%1").arg(t)).size(), 25);
}

TEST(RegistryStore, SubKeysNameTheChildrenOnceAsFirstWritten)
{
    TempDevice device;
    TestSession session {device};
    Registry& reg = session.Registry();
    reg.SetString(
        Hive::CurrentUser, QStringLiteral("Software\\Top\\Alpha"), QStringLiteral("v"), QStringLiteral("1"));
    // The same key in lower case must not become a second child: "Alpha" is listed once, in the
    // spelling of its first use.
    reg.SetString(
        Hive::CurrentUser, QStringLiteral("software\\top\\alpha\\Deep"), QString(), QStringLiteral("2"));
    // A key below another names its parent even when the parent holds nothing.
    reg.SetString(
        Hive::CurrentUser, QStringLiteral("Software\\Top\\beta\\Deeper\\Deepest"), QString(), QString());
    // "Topmost" begins with the letters of "Top" but is its sibling. It must be missing from the
    // children of "Top" and present among those of "Software".
    reg.CreateKey(Hive::CurrentUser, QStringLiteral("Software\\Topmost"));
    EXPECT_EQ(reg.SubKeys(Hive::CurrentUser, QStringLiteral("\\software\\TOP\\")),
        (QStringList {QStringLiteral("Alpha"), QStringLiteral("beta")}));
    EXPECT_EQ(reg.SubKeys(Hive::CurrentUser, QStringLiteral("Software\\Top\\Alpha\\Deep")), QStringList());
    EXPECT_EQ(reg.SubKeys(Hive::CurrentUser, QStringLiteral("Software")),
        (QStringList {QStringLiteral("Top"), QStringLiteral("Topmost")}));
    // The empty path stands for the hive itself and lists its top-level keys.
    EXPECT_TRUE(reg.SubKeys(Hive::ClassesRoot, QString()).contains(QStringLiteral(".mp3")));
    EXPECT_TRUE(reg.SubKeys(Hive::LocalMachine, QStringLiteral("Nothing\\Here")).isEmpty());
}

namespace {

// Returns an empty array for a file that cannot be opened, which a caller cannot tell from an
// empty file.
QByteArray ReadHost(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves only this helper and not the test that called it. GoogleTest allows fatal
// assertions only in functions that return void.
void ReplaceHost(const QString& path, const QByteArray& bytes)
{
    // As another process saves: a new file renamed over the old one.
    QFile f(path + QStringLiteral(".other"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // QFile::rename does not replace an existing file, so the old one has to go first.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(f.fileName(), path));
}

// Finds the copies that a load has set aside, named after the store with ".damaged-" and a suffix.
// The result holds bare file names, so a caller has to add the folder again.
QStringList DamagedCopies(const QString& file)
{
    const QFileInfo info(file);
    return info.absoluteDir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
}

} // namespace

TEST(RegistryStore, ADamagedStoreIsKeptAsideAndItsPreviousGenerationStandsIn)
{
    TempDevice device;
    TestSession session {device};
    Registry& reg = session.Registry();
    const QString key = QStringLiteral("Software\\A");
    // Two saves in this order: the second turns the store that holds only "Kept" into the previous
    // generation. "Kept" therefore has to survive the damage below, while "Newest" was in the
    // damaged file alone.
    ASSERT_TRUE(reg.SetDword(Hive::CurrentUser, key, QStringLiteral("Kept"), 7));
    ASSERT_TRUE(reg.SetDword(Hive::CurrentUser, key, QStringLiteral("Newest"), 8));
    const QString file = reg.FilePath();
    QByteArray bytes = ReadHost(file);
    // Makes sure that the store is long enough for the cut to take away a real part of it.
    ASSERT_GT(bytes.size(), 600);
    // Half of a JSON document has no closing brackets, so it cannot be parsed.
    bytes.truncate(bytes.size() / 2); // as `truncate -s` leaves it
    ReplaceHost(file, bytes);

    reg.LoadFrom(file);
    EXPECT_TRUE(reg.LoadNotice().contains(QLatin1String("previous copy"))) << reg.LoadNotice().toStdString();
    const QStringList copies = DamagedCopies(file);
    ASSERT_EQ(copies.size(), 1);
    // The copy has to hold exactly the damaged bytes, so nothing that might be recovered by hand
    // is lost.
    EXPECT_EQ(ReadHost(QFileInfo(file).absoluteDir().filePath(copies[0])), bytes);
    EXPECT_EQ(reg.GetDword(Hive::CurrentUser, key, QStringLiteral("Kept")), 7u);

    // Without a readable previous generation the defaults serve, and say so.
    ASSERT_TRUE(QFile::remove(file + QStringLiteral(".bak")));
    ReplaceHost(file, "{ \"HKEY_CURRENT_USER\": ");
    reg.LoadFrom(file);
    EXPECT_TRUE(reg.LoadNotice().contains(QLatin1String("defaults")));
    // The copy from the first load is still there; a later one must not overwrite it.
    EXPECT_EQ(DamagedCopies(file).size(), 2);
    EXPECT_FALSE(reg.GetDword(Hive::CurrentUser, key, QStringLiteral("Kept")));
    EXPECT_TRUE(reg.GetString(Hive::LocalMachine, QStringLiteral("System\\State\\Quorvex\\SDCARD"),
        QStringLiteral("InStorageFolder")));

    // Loading once more finds a readable store, so the notice of the last load is cleared and not
    // repeated.
    reg.LoadFrom(file);
    EXPECT_TRUE(reg.LoadNotice().isEmpty()) << "the store was written whole again";
}

TEST(RegistryStore, AChangeSavedByAnotherProcessIsSeenAndNotOverwritten)
{
    TempDevice device;
    TestSession session {device};
    Registry& reg = session.Registry();
    const QString key = QStringLiteral("Software\\A");
    ASSERT_TRUE(reg.SetDword(Hive::CurrentUser, key, QStringLiteral("Mine"), 1));
    const QString file = reg.FilePath();
    QByteArray other = ReadHost(file);
    ASSERT_TRUE(other.contains("\"Mine\""));
    // Renames the value in the file's text and keeps its number, so the file stays valid and only
    // the other process could have written "Theirs".
    other.replace("\"Mine\"", "\"Theirs\"");
    ReplaceHost(file, other);

    // There is no LoadFrom in between: the read itself has to notice that the file was replaced.
    EXPECT_EQ(reg.GetDword(Hive::CurrentUser, key, QStringLiteral("Theirs")), 1u);
    // This save has to start from the replaced file. Writing out an older state from memory would
    // drop "Theirs".
    ASSERT_TRUE(reg.SetDword(Hive::CurrentUser, key, QStringLiteral("Later"), 2));
    const QByteArray saved = ReadHost(file);
    EXPECT_TRUE(saved.contains("\"Theirs\"")) << saved.constData();
    EXPECT_TRUE(saved.contains("\"Later\""));
}

TEST(RegistryStore, ABatchReachesTheFileInOneSave)
{
    TempDevice device;
    TestSession session {device};
    Registry& reg = session.Registry();
    const QString store = device.Host(QStringLiteral("\\Windows\\registry.json"));
    QFile before(store);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray original = before.readAll();
    before.close();
    // Taken before the batch; an equal stamp later on means that the file has not been written
    // since.
    const platform::FileStamp stamp = platform::FileStamp::Of(store);
    {
        // While the batch is open, changes made through the registry stay in memory, yet SetString
        // still reports success.
        Registry::Batch batch(session.Registry());
        for (int i = 0; i < 25; ++i)
            ASSERT_TRUE(
                reg.SetString(Hive::ClassesRoot, QStringLiteral("type%1\\Shell\\Open\\Command").arg(i),
                    QString(), QStringLiteral("player %1")));
        // Nothing of it is on the disk yet, and it reads back meanwhile.
        EXPECT_EQ(platform::FileStamp::Of(store), stamp);
        EXPECT_EQ(reg.GetString(Hive::ClassesRoot, QStringLiteral("type7\\Shell\\Open\\Command"), QString()),
            QStringLiteral("player %1"));
        // The changes reach the file here, so this has to come before the checks that read it.
        ASSERT_TRUE(batch.Commit());
    }
    // One save: the previous generation is the store from before the batch.
    QFile previous(store + QStringLiteral(".bak"));
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    // Every save moves the store before it into ".bak". Had the batch saved twice, the first of
    // those saves would be there and not the original.
    EXPECT_EQ(previous.readAll(), original);
    QFile after(store);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    const QByteArray saved = after.readAll();
    // JSON writes a backslash as two, and the C++ literal doubles each of them again; hence four
    // in the source for one in the key.
    for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(saved.contains(QStringLiteral("type%1\\\\Shell\\\\Open\\\\Command").arg(i).toUtf8()))
            << i;
}

TEST(RegistryStore, StaleTemporariesBesideTheStoreGoAtLoadAndFreshOnesStay)
{
    TempDevice device;
    TestSession session {device};
    const QDir windows(device.Host(QStringLiteral("\\Windows")));
    const QString stale = windows.filePath(QStringLiteral(".registry.json.k3Jd9Q"));
    const QString staleBackup = windows.filePath(QStringLiteral(".bak.Zx81pL"));
    const QString fresh = windows.filePath(QStringLiteral(".registry.json.P0o9I8"));
    // Three temporary files of equal content: only their age decides which of them may go.
    for (const QString& path : {stale, staleBackup, fresh}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{");
        // The bytes must reach the disk before the time is set, since a later write would move the
        // modification time back to now.
        file.flush();
        if (path != fresh) {
            // Dated 90 seconds back, while the third file keeps the current time. setFileTime
            // works only on an open file.
            ASSERT_TRUE(file.setFileTime(
                QDateTime::currentDateTime().addSecs(-90), QFileDevice::FileModificationTime));
        }
    }
    // Loading is what triggers the clearing of the store's folder.
    session.Registry().LoadFrom(windows.filePath(QStringLiteral("registry.json")));
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_FALSE(QFile::exists(staleBackup));
    // A fresh temporary may belong to a save that another process is still making, so it has to
    // stay.
    EXPECT_TRUE(QFile::exists(fresh));
}
