// SPDX-License-Identifier: MIT
// Which files are audio or video, for every screen, command and for the
// shell open: the one rule that decides what may reach a player.
#pragma once

#include <QString>

namespace platform {
class Registry;
}

/// The media kind a library entry and an episode keep.
enum MediaKind { MediaKindOther = 0, MediaKindAudio = 1, MediaKindVideo = 2 };

namespace platform {

class MediaType {
public:
    /// The kind of a file. The registry's association of its extension
    /// decides first when it names a perceived type (audio, video; any other
    /// type makes it neither). Otherwise the system's MIME database decides
    /// by the name; a name the database does not know is judged by the
    /// file's content when hostPath names a readable file, and only then, when
    /// the content says nothing either, by servedType (the type the feed
    /// announced for the enclosure). A name or a content of a known type
    /// that is not audio or video (a desktop entry, a script, a web page) is
    /// never media, whatever type it was served with.
    static MediaKind KindOf(const Registry& registry, const QString& fileName,
        const QString& hostPath = QString(), const QString& servedType = QString());

    /// The kind of a MIME type name ("audio/ogg", "Video/MP4; codecs=..."):
    /// audio/* and video/*, except the playlist types, which name other files.
    static MediaKind KindOfMimeType(const QString& mimeType);
};

} // namespace platform
