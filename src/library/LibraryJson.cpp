// SPDX-License-Identifier: MIT
#include "library/LibraryJson.h"

#include "platform/Device.h"
#include "util/FileUtil.h"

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

QString LibraryEntryLine(const LibraryEntry& entry)
{
    const QString row = LibraryRowText(entry);
    QString line;
    line.reserve(row.size());
    for (const QChar c : row) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            line += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0'));
        else
            line += c;
    }
    return line;
}
