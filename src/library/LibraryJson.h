// SPDX-License-Identifier: MIT
// Library entries for podcasts-cli and the tools that read its output.
#pragma once

#include "library/LibraryEntry.h"

#include <QJsonObject>
#include <QString>

class JsonWriter;

/// {"fileName", "channelFolder", "kind": "audio" | "video" | "other", "path":
/// the host path, "size": bytes, "created": ISO 8601 UTC with milliseconds}.
QJsonObject LibraryEntryToJson(const LibraryEntry& entry);

/// The same object as LibraryEntryToJson, written as it goes.
void WriteLibraryEntryJson(JsonWriter& out, const LibraryEntry& entry);
