// SPDX-License-Identifier: MIT
#include "platform/MediaType.h"

#include "platform/Registry.h"

#include <QMimeDatabase>
#include <QMimeType>

namespace platform {

namespace {

// Playlists are files of other files' names: a downloaded one is not an
// episode, and the program hands the player only its own.
const char* const kPlaylistTypes[]
    = {"audio/x-mpegurl", "application/vnd.apple.mpegurl", "audio/x-scpls", "audio/x-ms-asx"};

QString ExtensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

bool IsPlaylist(const QMimeType& type)
{
    for (const char* playlist : kPlaylistTypes) {
        if (type.inherits(QLatin1String(playlist)))
            return true;
    }
    return false;
}

// By the name alone. Checked on the text, not the database: a feed may
// announce a type the database has never heard of ("audio/x-m4b-chapters").
MediaKind KindOfTypeName(const QString& name)
{
    if (name.startsWith(QLatin1String("audio/")) && name.size() > 6)
        return MediaKindAudio;
    if (name.startsWith(QLatin1String("video/")) && name.size() > 6)
        return MediaKindVideo;
    return MediaKindOther;
}

MediaKind KindOfType(const QMimeType& type)
{
    return IsPlaylist(type) ? MediaKindOther : KindOfTypeName(type.name());
}

} // namespace

MediaKind MediaType::KindOfMimeType(const QString& mimeType)
{
    const QString name = mimeType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (name.isEmpty())
        return MediaKindOther;
    const QMimeType known = QMimeDatabase().mimeTypeForName(name);
    return known.isValid() && IsPlaylist(known) ? MediaKindOther : KindOfTypeName(name);
}

MediaKind MediaType::KindOf(
    const Registry& registry, const QString& fileName, const QString& hostPath, const QString& servedType)
{
    const QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('\\')) + 1);
    const QString extension = ExtensionOf(name);
    if (!extension.isEmpty()) {
        const QString perceived
            = registry
                  .GetString(Hive::ClassesRoot, QLatin1Char('.') + extension, QStringLiteral("PerceivedType"))
                  .value_or(QString())
                  .toLower();
        if (perceived == QLatin1String("audio"))
            return MediaKindAudio;
        if (perceived == QLatin1String("video"))
            return MediaKindVideo;
        if (!perceived.isEmpty())
            return MediaKindOther;
    }
    const QMimeDatabase db;
    const QMimeType byName = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!byName.isDefault())
        return KindOfType(byName);
    if (!hostPath.isEmpty()) {
        // The file itself, when it is there: a script or a page saved under
        // a name without a known extension still shows what it is.
        const QMimeType byContent = db.mimeTypeForFile(hostPath, QMimeDatabase::MatchContent);
        if (!byContent.isDefault())
            return KindOfType(byContent);
    }
    return KindOfMimeType(servedType);
}

} // namespace platform
