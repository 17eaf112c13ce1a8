// SPDX-License-Identifier: MIT
// The library's listing against a plain walk of the same folders, and its
// JSON written as it goes against the whole-document JSON.
#include "library/LibraryFixture.h"
#include "library/LibraryJson.h"
#include "util/JsonWriter.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Row = std::tuple<std::string, quint64, qint64>; // host path, bytes, created (s)

} // namespace

class Listing : public LibraryFixture {
protected:
    void MakeTree();
    std::vector<Row> PlainWalk() const;
};

// A tree with what a walk has to tell apart: nested folders, a hidden file,
// an empty file (a download just begun), links to a file and to a folder,
// names beyond ASCII and a file too large for 32 bits.
void Listing::MakeTree()
{
    Write(kDevice + QStringLiteral("\\Show A\\one.mp3"), 1000);
    Write(kDevice + QStringLiteral("\\Show A\\Season 2\\Extras\\two.mp4"), 20);
    Write(kDevice + QStringLiteral("\\Show A\\.hidden.m4a"), 5);
    Write(kDevice + QStringLiteral("\\Show A\\empty.mp3"), 0);
    Write(kDevice + QStringLiteral("\\loose.pdf"), 7);
    Write(kCard + QStringLiteral("\\Caf\u00e9 \u2026 \u65e5\u672c\\\u00e9pisode.mp3"), 9);
    Write(kCard + QStringLiteral("\\Big\\huge.mp4"), (qint64(1) << 32) + 3);
    Write(kInternal + QStringLiteral("\\Show A\\three.m4a"), 11);
    QFile::link(Host(kDevice + QStringLiteral("\\Show A\\one.mp3")),
        Host(kDevice + QStringLiteral("\\Show A\\link.mp3")));
    QFile::link(Host(kCard + QStringLiteral("\\Big")), Host(kInternal + QStringLiteral("\\Linked")));
}

std::vector<Row> Listing::PlainWalk() const
{
    std::vector<Row> rows;
    for (const QString& root : {kDevice, kCard, kInternal}) {
        QDirIterator it(
            Host(root), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.size() == 0)
                continue;
            const QDateTime created = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
            rows.emplace_back(
                info.filePath().toStdString(), quint64(info.size()), created.toSecsSinceEpoch());
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST_F(Listing, FindsExactlyTheFilesAPlainWalkFindsWithTheirSizesAndTimes)
{
    MakeTree();
    library.RefreshLibrary();
    std::vector<Row> listed;
    for (const auto& entry : library.Entries())
        listed.emplace_back(platform::Device::ToHostPath(entry->Path()).toStdString(), entry->size,
            UtcFromFileTime(entry->created).toSecsSinceEpoch());
    std::sort(listed.begin(), listed.end());
    const std::vector<Row> walked = PlainWalk();
    EXPECT_EQ(walked.size(), 7u);
    EXPECT_EQ(listed, walked);
}

TEST_F(Listing, AFileWhoseNameSaysNothingIsJudgedByItsOwnContent)
{
    // Same unknown extension, different contents; a known extension after
    // them keeps its own kind.
    const QByteArray mp3 = QByteArray("ID3\x03\x00\x00\x00\x00\x00\x0a", 10) + QByteArray(64, '\0');
    device.WriteFile(kDevice + QStringLiteral("\\Show\\a.part1"), mp3);
    device.WriteFile(kDevice + QStringLiteral("\\Show\\b.part1"), "plain words, no sound");
    device.WriteFile(kDevice + QStringLiteral("\\Show\\c.part1"), mp3);
    Write(kDevice + QStringLiteral("\\Show\\d.pdf"), 5);
    Write(kDevice + QStringLiteral("\\Show\\e.PDF"), 5);
    library.RefreshLibrary();
    QStringList kinds;
    for (const auto& entry : library.Entries())
        kinds.append(entry->fileName + QLatin1Char('=') + QString::number(entry->mediaKind));
    kinds.sort();
    EXPECT_EQ(kinds,
        QStringList({QStringLiteral("a.part1=1"), QStringLiteral("b.part1=0"), QStringLiteral("c.part1=1"),
            QStringLiteral("d.pdf=0"), QStringLiteral("e.PDF=0")}));
}

TEST_F(Listing, StreamedJsonEqualsTheWholeDocument)
{
    MakeTree();
    library.RefreshLibrary();
    std::vector<const LibraryEntry*> entries;
    for (const auto& entry : library.Entries())
        entries.push_back(entry.get());
    // Times at the edges of the date text: the first file time (1601), the
    // epoch, a leap day, the last millisecond before 10000 and past it.
    std::vector<LibraryEntry> times;
    for (const QDateTime& utc : {QDateTime(), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
             QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC),
             QDateTime(QDate(1900, 3, 1), QTime(0, 0, 0, 7), Qt::UTC),
             QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)}) {
        LibraryEntry entry = *entries.front();
        entry.created = FileTimeFromUtc(utc);
        times.push_back(entry);
    }
    times.push_back(*entries.front());
    times.back().created = ~std::uint64_t(0);
    // The writer reuses the room of the last texts: a short date after a
    // long one, a long path after a short one.
    times.push_back(*entries.back());
    for (const LibraryEntry& entry : times)
        entries.push_back(&entry);

    QJsonArray rows;
    QByteArray bytes;
    {
        JsonWriter out([&bytes](const char* data, size_t size) { bytes.append(data, qsizetype(size)); });
        LibraryHostFolders folders;
        out.BeginArray();
        for (const LibraryEntry* entry : entries) {
            rows.append(LibraryEntryToJson(*entry));
            WriteLibraryEntryJson(out, *entry, folders);
        }
        out.EndArray();
        out.Finish();
    }
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(bytes, QJsonDocument(rows).toJson());
}
