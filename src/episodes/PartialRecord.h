// SPDX-License-Identifier: MIT
// What a kept partial file (".qdl") is: the address it came from, the
// server's validators and lengths, so that the next download of the same
// episode can ask for only the missing bytes. It lies beside the partial.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class CSettings;
struct FeedItem;
struct KeptPartial;

struct PartialRecord {
    /// The episode it is a part of: its channel's file name, title and
    /// enclosure, from which the media file's name follows again.
    QString channel;
    QString title;
    QString type;
    QString url;
    QString etag;
    QString lastModified;
    /// The whole file's length as the server gave it; 0 when unknown.
    std::int64_t length = 0;
    /// Bytes the partial held when the record was written.
    std::int64_t bytes = 0;
    QDateTime saved;

    /// The validator to send as If-Range: a strong ETag, else Last-Modified
    /// (a weak ETag cannot guard a range); empty when there is none.
    QString Validator() const;
    /// The episode as a download takes it.
    FeedItem Item() const;

    /// The device path of the record of a partial file.
    static QString PathOf(const QString& partialPath);
    /// Whether a device path names a record; the partial's path goes into partialPath.
    static bool IsRecordFile(const QString& path, QString* partialPath = nullptr);
    /// The record of a partial file; none when missing or unreadable.
    static std::optional<PartialRecord> Load(const QString& partialPath);
    /// Written atomically, with the time of now.
    static bool Save(const QString& partialPath, PartialRecord record);
    /// The partial file and its record both go.
    static void Discard(const QString& partialPath);

    /// Every resumable partial below the chosen storage's download root, by path.
    static std::vector<KeptPartial> FindAll(CSettings& settings);
};

/// A partial file found with its record.
struct KeptPartial {
    QString partialPath;
    PartialRecord record;
    std::int64_t size = 0; ///< bytes the partial holds now
};
