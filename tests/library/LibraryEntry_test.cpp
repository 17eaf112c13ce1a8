// SPDX-License-Identifier: MIT
// File times and the row text of a library file.
#include "library/LibraryEntry.h"

#include "helpers/ScopedEnv.h"

#include <QTimeZone>

#include <gtest/gtest.h>

// Round-trips UTC date-times through 64-bit file times and checks the row text built from an
// entry's name and creation time. That text depends on the clock, zone and locale, so the second
// test pins them before it fills an entry.
TEST(LibraryEntry, FileTimesCountHundredsOfNanosecondsSince1601InUtc)
{
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(FileTimeFromUtc(epoch), 116444736000000000ull);
    const QDateTime when(QDate(2026, 12, 22), QTime(6, 29, 33, 356), QTimeZone::utc());
    EXPECT_EQ(UtcFromFileTime(FileTimeFromUtc(when)), when);
    // One hour before 1601 would be a negative count, so it yields 0, as an invalid date does.
    EXPECT_EQ(FileTimeFromUtc(QDateTime(QDate(1600, 12, 31), QTime(23, 0), QTimeZone::utc())), 0u);
    EXPECT_EQ(FileTimeFromUtc(QDateTime()), 0u);
}

TEST(LibraryEntry, RowTextShowsTheNameAndTheLocalCreationDate)
{
    // 23:30 UTC on the 21st is already the 22nd in Tokyo.
    ScopedClock clock(QDateTime(QDate(2026, 12, 22), QTime(3, 0), QTimeZone::utc()),
        QTimeZone(QByteArrayLiteral("Asia/Tokyo")), QLocale(QStringLiteral("de_DE")));
    LibraryEntry entry;
    entry.fileName = QStringLiteral("Show %1 (live).mp3");
    entry.created = FileTimeFromUtc(QDateTime(QDate(2026, 12, 21), QTime(23, 30), QTimeZone::utc()));
    EXPECT_EQ(LibraryRowText(entry), QStringLiteral("Show %1 (live).mp3 (08:30)"));
    // 14:00 UTC is 23:00 on the 21st in Tokyo, the day before the clock's local noon, so the date
    // replaces the time.
    entry.created = FileTimeFromUtc(QDateTime(QDate(2026, 12, 21), QTime(14, 0), QTimeZone::utc()));
    EXPECT_EQ(LibraryRowText(entry), QStringLiteral("Show %1 (live).mp3 (21/12/26)"));
}
