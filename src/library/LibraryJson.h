// SPDX-License-Identifier: MIT
// Library entries for podcasts-cli and the tools that read its output.
#pragma once

#include "library/LibraryEntry.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

class JsonWriter;

/// {"fileName", "channelFolder", "kind": "audio" | "video" | "other", "path":
/// the host path, "size": bytes, "created": ISO 8601 UTC with milliseconds}.
QJsonObject LibraryEntryToJson(const LibraryEntry& entry);

/// The host folders of the entries written so far: a listing maps each
/// folder once, not each file. And the texts of the last entry written,
/// whose room the next one reuses.
struct LibraryHostFolders {
    QHash<const LibraryLocation*, QString> byLocation;
    QString path;
    QString created;
};

/// The same object as LibraryEntryToJson, written as it goes.
void WriteLibraryEntryJson(JsonWriter& out, const LibraryEntry& entry, LibraryHostFolders& folders);
