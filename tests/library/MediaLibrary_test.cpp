// SPDX-License-Identifier: MIT
// The library scanner over three real storage roots.
#include "library/MediaLibrary.h"

#include "library/LibraryFixture.h"
#include "library/LibrarySort.h"
#include "platform/ErrorCodes.h"
#include "platform/Strings.h"

#include <QFileInfo>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using Scanner = LibraryFixture;

// The three fixed row names, in the order the folder list holds them. FolderEntries also takes
// them as filters, so the same strings serve for both checks.
const QString kAll = QStringLiteral("[All]");
const QString kAudio = QStringLiteral("[Audio]");
const QString kVideo = QStringLiteral("[Video]");

} // namespace

TEST_F(Scanner, FixedRowsComeFirstOnceAndAreNeverPruned)
{
    // SetUp has already added these rows, so this second call must leave the list at three rows
    // and not six.
    library.AddFixedLibraryFolders();
    ASSERT_EQ(FolderRows(), (QStringList {kAll, kAudio, kVideo}));
    // A fixed row's position equals its kind: 0 for all, 1 for audio, 2 for video. The last two
    // match the mediaKind values that entries carry.
    for (int kind = 0; kind < 3; ++kind) {
        EXPECT_TRUE(library.Folders()[kind]->fixed);
        EXPECT_EQ(library.Folders()[kind]->kind, kind);
    }
    // A scan drops channel rows whose folder is gone. The fixed rows have no folder behind them,
    // so they must survive a scan that finds no file at all.
    library.RefreshLibrary(); // nothing on any storage
    EXPECT_EQ(FolderRows(), (QStringList {kAll, kAudio, kVideo}));
    EXPECT_TRUE(library.Entries().empty());
}

TEST_F(Scanner, WalksTheThreeRootsIntoFolderRowsAndEntriesInTheOrderFound)
{
    // Without a size, Write stores three bytes of 'x'. That is no real audio, so the kinds
    // expected below come from the file extensions.
    Write(kDevice + QStringLiteral("\\Show\\ep1.mp3"));
    Write(kDevice + QStringLiteral("\\Show\\empty.mp3"), 0);
    Write(kDevice + QStringLiteral("\\Show\\notes.pdf"));
    Write(kDevice + QStringLiteral("\\Show\\sub\\deeper\\deep.mp3"));
    Write(kDevice + QStringLiteral("\\root1.mp3"));
    Write(kCard + QStringLiteral("\\CardOnly\\c.mp4"));
    Write(kCard + QStringLiteral("\\Show\\ep2.mp3"));
    // This needs a host file system that tells case apart; otherwise "Show" and "show" would be
    // one folder and the two rows expected below would merge.
    Write(kCard + QStringLiteral("\\show\\lower.mp3"));
    Write(kInternal + QStringLiteral("\\Other\\o.mp3"));
    library.RefreshLibrary();

    // One row for "Show" on two roots, none for the deeper folders, and
    // names that differ in case only are two rows.
    EXPECT_EQ(FolderRows(),
        (QStringList {kAll, kAudio, kVideo, QStringLiteral("Show"), QStringLiteral("CardOnly"),
            QStringLiteral("show"), QStringLiteral("Other")}));
    // Index 3 is the first row after the fixed ones, so it is the first channel folder the walk
    // met.
    EXPECT_EQ(library.Folders()[3]->kind, LibraryFolderChannel);
    EXPECT_FALSE(library.Folders()[3]->fixed);

    // Every kind is recorded; an empty file is not.
    EXPECT_EQ(Names(library.Entries()),
        (QStringList {
            "ep1.mp3", "notes.pdf", "deep.mp3", "root1.mp3", "c.mp4", "ep2.mp3", "lower.mp3", "o.mp3"}));
    // The third entry lies two folders below "Show". Its channel is the first folder under the
    // root, not the folder that directly holds the file.
    const LibraryEntry* deep = library.Entries()[2].get();
    EXPECT_EQ(deep->Path(), kDevice + QStringLiteral("\\Show\\sub\\deeper\\deep.mp3"));
    EXPECT_EQ(deep->ChannelFolder(), QStringLiteral("Show"));
    EXPECT_EQ(deep->mediaKind, 1);
    EXPECT_EQ(deep->size, 3u);
    // The recorded time is the host file's birth time. Both sides are compared in milliseconds,
    // the finest step a QDateTime holds.
    EXPECT_EQ(UtcFromFileTime(deep->created).toMSecsSinceEpoch(),
        QFileInfo(Host(deep->Path())).birthTime().toMSecsSinceEpoch());
    // A PDF has kind 0: it is recorded as an entry, but the folder lists below leave it out.
    EXPECT_EQ(library.Entries()[1]->mediaKind, 0);
    // root1.mp3 lies directly in a root, so its channel is empty. It shows up under [All] and
    // [Audio] but under no channel row.
    EXPECT_EQ(library.Entries()[3]->ChannelFolder(), QString());
    EXPECT_EQ(library.Entries()[4]->mediaKind, 2);
    EXPECT_EQ(library.Entries()[5]->Path(), kCard + QStringLiteral("\\Show\\ep2.mp3"));
    EXPECT_EQ(library.Entries()[5]->ChannelFolder(), QStringLiteral("Show"));
    // The look-up must return the very object the list owns, not an equal copy, so the pointers
    // are compared.
    EXPECT_EQ(library.FindEntry(kInternal + QStringLiteral("\\Other\\o.mp3")), library.Entries()[7].get());

    // What each folder row lists: audio and video only, a channel folder
    // only its own files (none lying directly in a root).
    EXPECT_EQ(Names(library.FolderEntries(QString())),
        (QStringList {"ep1.mp3", "deep.mp3", "root1.mp3", "c.mp4", "ep2.mp3", "lower.mp3", "o.mp3"}));
    // An empty name and [All] select the same files.
    EXPECT_EQ(Names(library.FolderEntries(kAll)), Names(library.FolderEntries(QString())));
    EXPECT_EQ(Names(library.FolderEntries(kVideo)), (QStringList {"c.mp4"}));
    EXPECT_EQ(Names(library.FolderEntries(kAudio)),
        (QStringList {"ep1.mp3", "deep.mp3", "root1.mp3", "ep2.mp3", "lower.mp3", "o.mp3"}));
    EXPECT_EQ(Names(library.FolderEntries(QStringLiteral("Show"))),
        (QStringList {"ep1.mp3", "deep.mp3", "ep2.mp3"}));
    // The channel filter respects case too: "show" lists the card's lower.mp3 and none of the
    // files in "Show".
    EXPECT_EQ(Names(library.FolderEntries(QStringLiteral("show"))), (QStringList {"lower.mp3"}));
}

TEST_F(Scanner, PrunesWhatVanishedAndKeepsWhatItFirstRecorded)
{
    const QString ep = kDevice + QStringLiteral("\\Show\\ep.mp3");
    const QString grows = kDevice + QStringLiteral("\\Show\\grows.mp3");
    const QString begun = kDevice + QStringLiteral("\\Show\\begun.mp3");
    Write(ep);
    Write(grows);
    // An empty file is skipped by the first scan, so once it has content the second scan meets it
    // as a new file.
    Write(begun, 0);
    Write(kCard + QStringLiteral("\\Show\\c.mp3"));
    Write(kCard + QStringLiteral("\\CardOnly\\c.mp4"));
    Write(kInternal + QStringLiteral("\\Old Name\\o.mp3"));
    library.RefreshLibrary();
    ASSERT_EQ(Names(library.Entries()), (QStringList {"ep.mp3", "grows.mp3", "c.mp4", "c.mp3", "o.mp3"}));
    // The pointer and the time are kept across the rescan to show that a known file keeps its
    // record instead of getting a new one.
    LibraryEntry* first = library.FindEntry(grows);
    const std::uint64_t created = first->created;

    QFile::remove(Host(ep));
    // The file grows from 3 to 5000 bytes on disk, while its record is expected to stay at 3.
    Write(grows, 5000);
    Write(begun, 7);
    ASSERT_TRUE(QDir(Host(kInternal)).rename(QStringLiteral("Old Name"), QStringLiteral("New Name")));
    library.RefreshLibrary();
    // Survivors keep their places and new files are appended in walk order: begun.mp3 from My
    // Device, then o.mp3, which counts as new because its path changed with the folder's name.
    EXPECT_EQ(Names(library.Entries()), (QStringList {"grows.mp3", "c.mp4", "c.mp3", "begun.mp3", "o.mp3"}));
    // The same record, with the size and time of its first finding.
    EXPECT_EQ(library.FindEntry(grows), first);
    EXPECT_EQ(first->size, 3u);
    EXPECT_EQ(first->created, created);
    EXPECT_EQ(library.FindEntry(begun)->size, 7u);
    // A renamed channel folder: the old row and its entries are gone.
    EXPECT_EQ(library.Entries().back()->ChannelFolder(), QStringLiteral("New Name"));
    EXPECT_EQ(FolderRows(),
        (QStringList {kAll, kAudio, kVideo, QStringLiteral("Show"), QStringLiteral("CardOnly"),
            QStringLiteral("New Name")}));
    EXPECT_EQ(library.FindEntry(ep), nullptr);

    // The card taken out: its files and the folders only it had go; "Show"
    // stays, My Device has it too.
    platform::Device::UnmapFolder(QStringLiteral("Storage Card"));
    // With the card unmapped, c.mp3 and c.mp4 can no longer be found. The scan must treat them as
    // vanished, just like deleted files.
    library.RefreshLibrary();
    EXPECT_EQ(Names(library.Entries()), (QStringList {"grows.mp3", "begun.mp3", "o.mp3"}));
    EXPECT_EQ(FolderRows(),
        (QStringList {kAll, kAudio, kVideo, QStringLiteral("Show"), QStringLiteral("New Name")}));
    EXPECT_EQ(Names(library.Recent()).size(), 3);

    // A folder gone from every root takes its row along.
    QDir(Host(kDevice + QStringLiteral("\\Show"))).removeRecursively();
    // "Show" had lost its card copy already; now the My Device one is gone as well, so no root is
    // left to keep the row.
    library.RefreshLibrary();
    EXPECT_EQ(FolderRows(), (QStringList {kAll, kAudio, kVideo, QStringLiteral("New Name")}));
}

TEST_F(Scanner, RecentListIsNewestFirstAndKeepsScanOrderForEqualTimes)
{
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3", "f.mp3"})
        Write(kDevice + QStringLiteral("\\Show\\") + QLatin1String(name));
    Write(kCard + QStringLiteral("\\Show\\g.mp3"));
    library.RefreshLibrary();
    // The loop below indexes seven entries, so the test has to stop here if the scan found fewer.
    ASSERT_EQ(library.Entries().size(), 7u);
    // The times a scan found are the ones the entries keep, so the next scan
    // orders by these.
    const std::uint64_t times[] = {5, 9, 5, 1, 9, 5, 9};
    // Entries a to g get 5, 9, 5, 1, 9, 5, 9. Newest first gives b, e, g for 9, then a, c, f for
    // 5, then d for 1, with each group in scan order.
    for (size_t i = 0; i < 7; ++i)
        library.Entries()[i]->created = times[i];
    library.RefreshLibrary();
    EXPECT_EQ(Names(library.Recent()),
        (QStringList {"b.mp3", "e.mp3", "g.mp3", "a.mp3", "c.mp3", "f.mp3", "d.mp3"}));
    // The entries themselves stay in the order found.
    EXPECT_EQ(Names(library.Entries()),
        (QStringList {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3", "f.mp3", "g.mp3"}));
}

TEST_F(Scanner, RecentMediaAreTheTenNewestAudioAndVideoFiles)
{
    // The numbers are padded to two digits, 01 to 12, so that sorting by name and by number agree
    // and entry i is file i + 1.
    for (int i = 1; i <= 12; ++i)
        Write(kDevice + QStringLiteral("\\Show\\%1.mp3").arg(i, 2, 10, QLatin1Char('0')));
    Write(kDevice + QStringLiteral("\\Show\\zz.pdf"));
    library.RefreshLibrary();
    ASSERT_EQ(library.Entries().size(), 13u);
    // 01.mp3 gets 1000, 12.mp3 gets 1011 and the PDF 1012. The ten newest media files are
    // therefore 12 down to 03, and the PDF must not use up one of the ten places.
    for (size_t i = 0; i < 13; ++i)
        library.Entries()[i]->created = 1000 + i; // the PDF newest
    library.RefreshLibrary();
    EXPECT_EQ(Names(library.RecentMedia()),
        (QStringList {"12.mp3", "11.mp3", "10.mp3", "09.mp3", "08.mp3", "07.mp3", "06.mp3", "05.mp3",
            "04.mp3", "03.mp3"}));
    // Recent, unlike RecentMedia, holds files of every kind, so the PDF leads it.
    EXPECT_EQ(library.Recent().front()->fileName, QStringLiteral("zz.pdf"));
}

TEST_F(Scanner, FilesOfFourGibibytesAndMoreKeepTheirWholeSize)
{
    // 4 GiB is exactly 2^32. Cut to 32 bits it would become 0 and look like an empty file, while 5
    // GiB would become 1 GiB.
    Write(kCard + QStringLiteral("\\Big\\four.mp4"), 4LL << 30);
    Write(kCard + QStringLiteral("\\Big\\five.mp4"), 5LL << 30);
    library.RefreshLibrary();
    // five.mp4 comes first although it was written second: the scan order does not follow the
    // order of writing.
    ASSERT_EQ(Names(library.Entries()), (QStringList {"five.mp4", "four.mp4"}));
    EXPECT_EQ(library.Entries()[0]->size, 5ull << 30);
    EXPECT_EQ(library.Entries()[1]->size, 4ull << 30);
    EXPECT_EQ(library.FolderEntries(kVideo).size(), 2u);
}

TEST_F(Scanner, SymbolicLinksBelowARootAreNeitherWalkedNorListed)
{
    QTemporaryDir outside;
    QFile secret(outside.filePath(QStringLiteral("secret.mp3")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    Write(kDevice + QStringLiteral("\\Show\\ep.mp3"));
    // Nothing has been written to these two roots, so the folders must exist before links can be
    // created in them.
    device.MakeFolder(kCard);
    device.MakeFolder(kInternal);
    const QString show = Host(kDevice + QStringLiteral("\\Show"));
    ASSERT_TRUE(QFile::link(outside.path(), show + QStringLiteral("/outside")));
    ASSERT_TRUE(QFile::link(secret.fileName(), show + QStringLiteral("/linked.mp3")));
    // A link to its own parent folder: a walk that followed it would descend into the same files
    // again and again.
    ASSERT_TRUE(QFile::link(show, show + QStringLiteral("/loop")));
    // A linked folder directly under a root must not become a channel row, and the linked file in
    // the next line must not become an entry.
    ASSERT_TRUE(QFile::link(outside.path(), Host(kCard + QStringLiteral("\\Linked"))));
    ASSERT_TRUE(QFile::link(secret.fileName(), Host(kInternal + QStringLiteral("\\root.mp3"))));
    library.RefreshLibrary();
    EXPECT_EQ(Names(library.Entries()), (QStringList {"ep.mp3"}));
    EXPECT_EQ(FolderRows(), (QStringList {kAll, kAudio, kVideo, QStringLiteral("Show")}));

    // A channel folder swapped for a link after the scan: its entry can no
    // longer be deleted through it, and the next scan drops it.
    LibraryEntry* ep = library.Entries()[0].get();
    EXPECT_TRUE(library.IsInsideStorage(ep->Path()));
    // A real file now waits at the far end of the link to come. Without it, the refused delete
    // could just mean that no file was there.
    QFile::copy(secret.fileName(), outside.filePath(QStringLiteral("ep.mp3")));
    ASSERT_TRUE(QDir(show).removeRecursively());
    ASSERT_TRUE(QFile::link(outside.path(), show));
    // The path text is the same as before, but one of its folders is now a link. The check
    // therefore has to look at the folders on the host, not only at the text.
    EXPECT_FALSE(library.IsInsideStorage(ep->Path()));
    EXPECT_FALSE(library.DeleteFile(ep));
    // The error is read right after the failed delete, before another call can replace it.
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("ep.mp3"))));
    library.RefreshLibrary();
    EXPECT_TRUE(library.Entries().empty());
    EXPECT_EQ(FolderRows(), (QStringList {kAll, kAudio, kVideo}));
    EXPECT_FALSE(library.IsInsideStorage(QStringLiteral("\\Windows\\x.mp3")));
}

TEST_F(Scanner, AStorageRootThatIsItselfALinkIsWalked)
{
    QTemporaryDir elsewhere;
    // A link cannot be created where something already exists, so any folder at the root's place
    // goes first.
    QDir(Host(kDevice)).removeRecursively();
    ASSERT_TRUE(QFile::link(elsewhere.path(), Host(kDevice)));
    Write(kDevice + QStringLiteral("\\Show\\ep.mp3"));
    library.RefreshLibrary();
    ASSERT_EQ(Names(library.Entries()), (QStringList {"ep.mp3"}));
    // A link is accepted at the root itself, whereas one further down makes the same check fail.
    EXPECT_TRUE(library.IsInsideStorage(library.Entries()[0]->Path()));
}

TEST_F(Scanner, DeleteFileRemovesTheFileAndTheEntryFromBothLists)
{
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        Write(kCard + QStringLiteral("\\Show\\") + QLatin1String(name));
    library.RefreshLibrary();
    LibraryEntry* a = library.Entries()[0].get();
    LibraryEntry* b = library.Entries()[1].get();
    LibraryEntry* c = library.Entries()[2].get();
    // The path is copied because it is needed to swap the file for a folder. Further down, the
    // paths of a and c are spelled out, as their pointers must not be used once their entries are
    // deleted.
    const QString bPath = b->Path();

    // One that cannot go (a folder took its name) stays listed; the others go.
    QFile::remove(Host(bPath));
    // A folder now stands where the file was, so deleting b has to fail while a and c, before and
    // after it, still succeed.
    device.MakeFolder(bPath);
    EXPECT_TRUE(library.DeleteFile(a));
    EXPECT_FALSE(library.DeleteFile(b));
    EXPECT_TRUE(library.DeleteFile(c));
    EXPECT_FALSE(QFileInfo::exists(Host(kCard + QStringLiteral("\\Show\\a.mp3"))));
    EXPECT_FALSE(QFileInfo::exists(Host(kCard + QStringLiteral("\\Show\\c.mp3"))));
    // A successful delete must show at once in the entries, the recent list, the look-up by path
    // and the channel's list, with no rescan in between.
    EXPECT_EQ(Names(library.Entries()), (QStringList {"b.mp3"}));
    EXPECT_EQ(Names(library.Recent()), (QStringList {"b.mp3"}));
    EXPECT_EQ(library.FindEntry(kCard + QStringLiteral("\\Show\\a.mp3")), nullptr);
    EXPECT_EQ(Names(library.FolderEntries(QStringLiteral("Show"))), (QStringList {"b.mp3"}));

    // A file gone meanwhile cannot be deleted either; its entry stays until
    // the next scan.
    QDir(Host(bPath)).removeRecursively();
    // The folder is gone too, so nothing is left at the path. The delete reports a missing file
    // and leaves the entry for the next scan to drop.
    EXPECT_FALSE(library.DeleteFile(b));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(library.Entries().size(), 1u);
    library.RefreshLibrary();
    EXPECT_TRUE(library.Entries().empty());
    EXPECT_TRUE(library.Recent().empty());
}

// The look-up of known files is made on first use: whether or not a file
// was looked up before a rescan, each file is listed once, keeps its entry,
// and is found by its path; new folders and files join, gone ones leave.
TEST_F(Scanner, RescansListEachFileOnceAndFindItByPath)
{
    for (const bool askFirst : {false, true}) {
        SCOPED_TRACE(askFirst ? "looked up before the rescan" : "first look-up in the rescan");
        // Each round starts from an empty library, so that entries and look-up state from the
        // round before cannot affect it.
        library.Clear();
        const QString show = kDevice + QStringLiteral("\\Show");
        for (const QString& path : {show + QStringLiteral("\\a.mp3"), show + QStringLiteral("\\b.mp3"),
                 kCard + QStringLiteral("\\Show\\c.mp3"), kDevice + QStringLiteral("\\loose.mp3")})
            Write(path);
        library.RefreshLibrary();
        ASSERT_EQ(library.Entries().size(), 4u);
        std::vector<const LibraryEntry*> first;
        for (const auto& entry : library.Entries())
            first.push_back(entry.get());
        if (askFirst) {
            // This look-up comes before the rescan, so the files added below must also reach a
            // look-up that is already in use.
            EXPECT_EQ(library.FindEntry(show + QStringLiteral("\\a.mp3")), first[0]);
        }

        Write(show + QStringLiteral("\\new.mp3"));
        Write(show + QStringLiteral("\\sub\\deeper.mp3"));
        Write(kDevice + QStringLiteral("\\Fresh\\f.mp3"));
        QFile::remove(Host(show + QStringLiteral("\\b.mp3")));
        // The second scan meets the files the first one added. If those had not joined the
        // look-up, they would be listed twice.
        library.RefreshLibrary();
        library.RefreshLibrary();
        // Four files, plus three new ones, minus b.mp3, make six.
        ASSERT_EQ(library.Entries().size(), 6u);
        for (const auto& entry : library.Entries()) {
            EXPECT_EQ(library.FindEntry(entry->Path()), entry.get()) << entry->Path().toStdString();
            EXPECT_EQ(std::count_if(library.Entries().begin(), library.Entries().end(),
                          [&](const auto& other) { return other->Path() == entry->Path(); }),
                1);
        }
        // Index 1 is left out because it was b.mp3, whose entry is gone and whose pointer must not
        // be used.
        for (const LibraryEntry* kept : {first[0], first[2], first[3]}) {
            EXPECT_EQ(library.FindEntry(kept->Path()), kept);
        }
        EXPECT_EQ(library.FindEntry(show + QStringLiteral("\\b.mp3")), nullptr);
        EXPECT_EQ(library.FindEntry(show + QStringLiteral("\\sub\\deeper.mp3"))->ChannelFolder(),
            QStringLiteral("Show"));
        EXPECT_EQ(library.FindEntry(kDevice + QStringLiteral("\\loose.mp3"))->ChannelFolder(), QString());
        // Only the full device path finds an entry; the bare file name does not.
        EXPECT_EQ(library.FindEntry(QStringLiteral("loose.mp3")), nullptr);
        // Emptying both roots lets the next round find exactly its four files again, without the
        // extra ones written here.
        QDir(Host(kDevice)).removeRecursively();
        QDir(Host(kCard)).removeRecursively();
    }
}
