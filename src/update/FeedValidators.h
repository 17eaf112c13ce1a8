// SPDX-License-Identifier: MIT
// The validators (ETag, Last-Modified) of each channel's cached feed, kept in
// a file of their own beside the cached feeds.
#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

/// The subscription file stays exactly as other programs read it, so the
/// validators live in "<XmlPath>\validators.json", keyed by the channel's
/// cache file name. An entry also holds the size and modification time of
/// the cached file it was taken with: once that file is gone or was written
/// by anything else, the entry is no longer trusted.
class FeedValidators {
public:
    /// A validator longer than this is never kept: a server that sends one
    /// this long may well refuse it as a request header, and the channel
    /// would fail from then on.
    static constexpr qsizetype kMaxValidatorLength = 1024;

    struct Entry {
        QString etag;
        QString lastModified;
        std::int64_t size = 0;
        std::int64_t modifiedMs = 0;
    };

    /// "<cache folder>\validators.json"; empty without a folder.
    static QString Path(const QString& cacheFolder);

    /// Reads the file of the feed cache folder (XmlPath); a missing or
    /// unreadable one gives no entries.
    void Load(const QString& cacheFolder);
    /// Writes the file atomically when an entry changed since Load. False
    /// when the write failed (the next run then asks unconditionally).
    bool Save();

    /// The validators to send for this channel: only while its cached file
    /// exists as it was when they were taken.
    std::optional<Entry> Trusted(const QString& channelFileName) const;
    /// Takes the validators of a whole copy just cached, each only up to
    /// kMaxValidatorLength; with neither value the entry goes.
    void Remember(const QString& channelFileName, const QString& etag, const QString& lastModified);
    void Forget(const QString& channelFileName);

private:
    QString m_folder;
    QHash<QString, Entry> m_entries;
    bool m_changed = false;
};
