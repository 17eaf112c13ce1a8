// SPDX-License-Identifier: MIT
// The channel tree as JSON, for podcasts-cli and the tools that read its output.
#pragma once

#include "subscriptions/ChannelTree.h"

#include <QJsonObject>

/// {"title", "text", "description", "type", "version", "url", "xmlUrl",
/// "htmlUrl", "kind", "flags", "children"}.
QJsonObject ChannelEntryToJson(const ChannelEntry& entry);
/// {"title", "ownerName", "ownerEmail", "version", "namespaceUri",
/// "namespaceAttribute", "entries"}.
QJsonObject ChannelTreeToJson(const ChannelTree& tree);
