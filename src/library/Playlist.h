// SPDX-License-Identifier: MIT
// The playlist the player is started with: what it holds, writing it, and
// handing it to the player.
#pragma once

#include "library/LibraryEntry.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace platform {
class Registry;
}

/// How the playlist is written: extended M3U, which the players of a Linux
/// desktop read, or ASX for a player that wants the format of old.
enum class PlaylistFormat { M3u, Asx };

struct PlaylistItem {
    QString title; ///< the entry's title
    QString href; ///< the file's host path: the player runs on the host
};

class Playlist {
public:
    enum class Result {
        Nothing, ///< no item: nothing written, nothing started
        Started,
        CannotWrite, ///< the file could not be written: string 21138
        PlayerFailed, ///< written, but no player could be started
        NoPlayer, ///< written, but no player is set and the desktop opens nothing for it
    };

    /// The value of the setting "PlaylistFormat": "m3u" (the default) or "asx".
    static inline const QString kFormatValue = QStringLiteral("PlaylistFormat");
    /// The format of a setting's text, compared without regard to case; none
    /// for any other text.
    static std::optional<PlaylistFormat> FormatNamed(const QString& name);
    /// The format the setting chooses; M3U when it is unset or unknown.
    static PlaylistFormat Format(const platform::Registry& registry);
    /// The playlist's device path in a format, named with its own extension.
    static QString PathOf(PlaylistFormat format);

    /// The file name without its extension: the part before the last "."
    /// when that "." is not the first character, otherwise the whole name.
    static QString TitleOf(const QString& fileName);
    /// The entry's title and the host path of its file.
    static PlaylistItem ItemOf(const LibraryEntry& entry);

    /// The text as UTF-8 bytes, the items in order; an item the format
    /// cannot carry is left out and counted in `skipped`.
    /// M3U: "#EXTM3U", then "#EXTINF:-1,<title>" and the absolute path for
    /// each item, every line ended by LF. A title or path holding a line
    /// break, or a path that is not absolute, cannot be written.
    /// ASX: titles and paths are written as they are, except that & < > "
    /// and the line-breaking characters tab, LF and CR become character
    /// references, so that the XML readers the players are take them back
    /// unchanged. An item holding a character XML cannot carry at all
    /// (another control character) cannot be written.
    /// In both, an unpaired surrogate, which UTF-8 cannot encode, cannot be written.
    static QByteArray Text(
        PlaylistFormat format, const std::vector<PlaylistItem>& items, int* skipped = nullptr);

    /// Writes the playlist file in the format of the setting (replacing it
    /// whole) and starts the player of its association. With deleteFirst the old file is deleted even when
    /// there is nothing to play. No item (or none that can be written):
    /// Nothing.
    static Result Play(
        const platform::Registry& registry, const std::vector<PlaylistItem>& items, bool deleteFirst);

    /// "Creating <path>\r\n failed." (21138) for the playlist's path.
    static QString CannotWriteText(const QString& path);
};
