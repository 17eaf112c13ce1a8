// SPDX-License-Identifier: MIT
// Opens a media file or the playlist in the player that the file type's
// association names, or, when none is set, in the desktop's default
// application for the file's MIME type. No shell is involved: the command is
// split into a program and its arguments here, and the file's path is always
// exactly one argument, whatever characters it holds.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class Registry;

class ShellOpen {
public:
    enum class Result {
        Started,
        NoFile, ///< the path names no existing file
        NotMedia, ///< neither audio nor video (MediaType), nor the playlist
        NoPlayer, ///< no player command is set and the desktop has no application for the type
        BadCommand, ///< the open command cannot be split into a program and arguments
        StartFailed, ///< the player could not be started
    };

    /// The one playlist the program writes in a format ("m3u" or "asx"): one
    /// of the only two playlists it opens.
    static QString PlaylistPath(const QString& extension = QStringLiteral("m3u"));
    /// The MIME type whose association opens the playlist of that format.
    static QString PlaylistMimeType(const QString& extension);

    /// The association's perceived type of an extension ("audio", "video",
    /// "playlist"), in lower case; empty when the extension has none.
    static QString PerceivedType(const Registry& registry, const QString& extension);
    /// The open command of the extension's association; empty when none.
    static QString OpenCommand(const Registry& registry, const QString& extension);
    /// The open command for a file of the extension, whose kind is the
    /// perceived type ("audio", "video", "playlist"): the extension's own
    /// association, else the one for every file of that kind (an extension
    /// the table does not list); empty when neither has one.
    static QString OpenCommandFor(
        const Registry& registry, const QString& extension, const QString& perceived);
    /// Whether a command is a player set for the type, as opposed to none
    /// or the first-start value, which both stand for the desktop's default.
    static bool IsPlayerSet(const QString& command);

    /// Splits a command line into words as a shell would, but expands
    /// nothing: blanks separate words, '...' is taken literally, "..." groups
    /// with \" and \\ as escapes, and a backslash outside quotes takes the
    /// next character literally. None when a quote stays open or no word is left.
    static std::optional<QStringList> SplitCommand(const QString& command);
    /// Why a command cannot open files, as a sentence for the user: it does
    /// not split, it has no program, its program is the file, or "%1" stands
    /// inside a word (where a program such as `sh -c` could read a file name
    /// as code). Empty when the command can be used.
    static QString CommandProblem(const QString& command);
    /// CommandProblem of the open command of a device path's file type;
    /// empty when no player is set for it or the one set is usable.
    static QString OpenCommandProblem(const Registry& registry, const QString& devicePath);
    /// Program and arguments for opening a host path: each argument that is
    /// exactly "%1" becomes the path; a command without "%1" gets the path as
    /// its last argument. Empty when CommandProblem has a reason.
    static QStringList CommandLine(const QString& command, const QString& hostPath);

    /// Starts the player of the file's association, detached, for a device
    /// path: an existing audio or video file (MediaType), or the playlist;
    /// without a player set, the desktop's default application for its type.
    static Result Open(const Registry& registry, const QString& devicePath);

    /// Extensions whose association is audio, video or the playlist, in name order.
    static QStringList PlayerExtensions(const Registry& registry);
    /// Makes the command the open command of every extension of
    /// PlayerExtensions and of every audio, video and playlist file besides. False when the command cannot be
    /// used (nothing changes then) or when the store could not be written.
    static bool SetPlayerCommand(Registry& registry, const QString& command);
};

} // namespace platform
