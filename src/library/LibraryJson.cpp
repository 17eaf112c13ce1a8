// SPDX-License-Identifier: MIT
#include "library/LibraryJson.h"

#include "platform/Device.h"
#include "util/FileUtil.h"
#include "util/JsonWriter.h"

namespace {

QString KindName(int mediaKind)
{
    switch (mediaKind) {
    case MediaKindAudio:
        return QStringLiteral("audio");
    case MediaKindVideo:
        return QStringLiteral("video");
    default:
        return QStringLiteral("other");
    }
}

} // namespace

QJsonObject LibraryEntryToJson(const LibraryEntry& entry)
{
    return QJsonObject {
        {QStringLiteral("fileName"), entry.fileName},
        {QStringLiteral("channelFolder"), entry.channelFolder},
        {QStringLiteral("kind"), KindName(entry.mediaKind)},
        {QStringLiteral("path"), platform::Device::ToHostPath(entry.path)},
        {QStringLiteral("size"), qint64(entry.size)},
        {QStringLiteral("created"), UtcFromFileTime(entry.created).toString(Qt::ISODateWithMs)},
    };
}

void WriteLibraryEntryJson(JsonWriter& out, const LibraryEntry& entry)
{
    // In key order, as QJsonObject writes them.
    out.BeginObject();
    out.Member("channelFolder", entry.channelFolder);
    out.Member("created", UtcFromFileTime(entry.created).toString(Qt::ISODateWithMs));
    out.Member("fileName", entry.fileName);
    out.Member("kind", KindName(entry.mediaKind));
    out.Member("path", platform::Device::ToHostPath(entry.path));
    out.Member("size", qint64(entry.size));
    out.EndObject();
}
