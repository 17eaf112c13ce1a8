// SPDX-License-Identifier: MIT
// One outline of the subscription file: a folder or a channel, possibly nested.
#pragma once

#include <QString>

#include <memory>
#include <vector>

enum ChannelEntryKind : int {
    EntryKindUnclassified = 0,
    EntryKindFolder = 1, ///< no xmlUrl
    EntryKindChannel = 2, ///< has an xmlUrl
};

struct ChannelEntry {
    QString title; ///< shown to the user; an entry without one is not kept
    QString text; ///< outline text; becomes the title when the file has none
    QString description;
    QString type; ///< feed format name, "rss"
    QString version; ///< feed format version, "RSS"
    QString url; ///< read and set, never written
    QString xmlUrl; ///< the feed's address; makes the entry a channel
    QString htmlUrl;
    int kind = EntryKindUnclassified;
    QString flags; ///< markers each ending in ";", such as "sync;" and "invalid;"
    int counter = -1; ///< 0 once a Channel record has been made for the entry
    std::vector<std::unique_ptr<ChannelEntry>> children;

    // The program's two markers in the flags. Setting a marker appends it
    // unless the flags hold it already; clearing it removes every copy.
    bool IsSyncMarked() const;
    void SetSyncMark(bool on);
    bool IsInvalid() const;
    void SetInvalid(bool on);
    /// "autodownload;": an update in the window queues this channel's new
    /// episodes even with AutoDownloadNew off.
    bool IsAutoDownload() const;
    void SetAutoDownload(bool on);

    /// Every field but the children.
    std::unique_ptr<ChannelEntry> CopyWithoutChildren() const;
    /// 2 with an xmlUrl, else 1.
    static int KindFor(const QString& xmlUrl);
};
