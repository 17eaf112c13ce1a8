// SPDX-License-Identifier: MIT
// The parsed form of a cached feed file, kept beside it ("<name>.parsed"):
// reading a few megabytes of records back is several times faster than
// parsing the XML again, which is what the first opening of a long episode
// list waits for. The feed is kept as a channel adopts it, its episodes'
// file names and kinds set (DistinguishSameTitleEpisodes): telling 3,000
// enclosures' kinds by the system's file types takes longer than reading
// them back. It is only ever a copy: trusted only while it names the very
// file it was made from (inode, size, modification time), the address
// relative links were resolved against, this program's version and the
// system's file types, and never read past its bounds. Anything else and
// the feed is parsed again.
#pragma once

#include "feeds/Feed.h"
#include "platform/AtomicFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

class ParsedFeedCache {
public:
    /// The parsed cache of a cached feed file (device paths): "<name>.xml"
    /// gives "<name>.parsed". Empty for a path not ending in ".xml".
    static QString PathFor(const QString& feedPath);

    /// The feed that parsing feedPath against feedUrl gives, read from its
    /// parsed cache; none when there is no cache made from this very file.
    static std::unique_ptr<Feed> Read(const QString& feedPath, const QString& feedUrl);
    /// Keeps the feed parsed from feedPath, its episodes' file names set
    /// already, when the file is still the one
    /// it was parsed from (`parsedFrom`, its stamp before the parse), through
    /// a temporary of this process renamed over the old cache. False when
    /// nothing was written.
    static bool Write(const QString& feedPath, const QString& feedUrl, const Feed& feed,
        const platform::FileStamp& parsedFrom);
    /// Parses feedPath, through its parsed cache when that is current, with
    /// the episodes' file names set; a feed parsed from the XML is kept in
    /// the cache for the next time.
    static std::unique_ptr<Feed> Load(const QString& feedPath, const QString& feedUrl);
    /// Puts a downloaded feed file (just parsed into `feed`) in place of the
    /// cached one in one rename, sets the episodes' file names and keeps its
    /// parsed form. False, with the platform error of the rename (and the
    /// feed left as it was), when the file could not be put there.
    static bool ReplaceCachedFeed(
        const QString& downloaded, const QString& feedPath, const QString& feedUrl, Feed& feed);
    /// Deletes the parsed cache of a cached feed file.
    static void Remove(const QString& feedPath);

    /// The bytes of the cache, and back: none unless the bytes are whole and
    /// name this stamp and address. The feed's sourcePath is set to
    /// sourcePath, the path it is read for, as the parser sets it.
    static QByteArray Encode(const Feed& feed, const platform::FileStamp& from, const QString& feedUrl);
    static std::unique_ptr<Feed> Decode(QByteArrayView bytes, const platform::FileStamp& from,
        const QString& feedUrl, const QString& sourcePath);
};
