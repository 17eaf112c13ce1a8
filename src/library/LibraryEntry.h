// SPDX-License-Identifier: MIT
// One downloaded file as the library knows it, and the times and texts the
// screens and the command line show for it.
#pragma once

#include "feeds/DateTime.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

/// The folder a listed file lies in, one per folder and shared by all of its
/// files: a listing of many files keeps each folder's texts once, not once
/// per file. The library that made it keeps it for as long as its entries.
struct LibraryLocation {
    QString folder; ///< device path of the folder
    QString channelFolder; ///< first-level folder below the storage root; empty directly in a root
};

struct LibraryEntry {
    QString fileName; ///< the name with its extension, without folder
    const LibraryLocation* location = nullptr; ///< where the file lies; none for an entry made alone
    std::uint64_t created = 0; ///< file time: UTC, 100-ns units since 1601
    std::uint64_t size = 0; ///< bytes, all 64 bits
    int mediaKind = 0; ///< 1 audio, 2 video, 0 anything else (MediaType::KindOf of the file)
    std::uint32_t scan = 0; ///< the library's last walk that met the file

    /// Device path of the file: its folder's path and its name.
    QString Path() const;
    const QString& ChannelFolder() const;
};

/// File time of a UTC instant; 0 for an invalid one or one before 1601.
std::uint64_t FileTimeFromUtc(const QDateTime& utc);
/// The UTC instant of a file time (millisecond precision).
QDateTime UtcFromFileTime(std::uint64_t fileTime);
/// The same instant as milliseconds since 1970 (UTC).
std::int64_t UnixMsFromFileTime(std::uint64_t fileTime);
/// The file time as a date value in the device's zone.
DateTime LocalDateTimeFromFileTime(std::uint64_t fileTime);

/// The row text of the library screens: "<file name> (<FormatEpisodeDate of
/// the local creation time>)".
QString LibraryRowText(const LibraryEntry& entry);
