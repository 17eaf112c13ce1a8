// SPDX-License-Identifier: MIT
#include "subscriptions/ChannelTreeJson.h"

#include <QJsonArray>

namespace {

// Turns the subscription tree into nested JSON. ChannelTreeToJson writes the head and hands the
// top-level entries to EntriesToJson, which calls ChannelEntryToJson for each, and that hands the
// children back to EntriesToJson. An entry without children ends the recursion with an empty
// array; null entries are skipped, and file order is kept.
QJsonArray EntriesToJson(const std::vector<std::unique_ptr<ChannelEntry>>& entries)
{
    QJsonArray list;
    for (const auto& entry : entries) {
        if (entry)
            list.append(ChannelEntryToJson(*entry));
    }
    return list;
}

} // namespace

QJsonObject ChannelEntryToJson(const ChannelEntry& entry)
{
    // The kind is written as its number, 2 for a channel; the counter is program state and is left
    // out.
    return QJsonObject {
        {QStringLiteral("title"), entry.title},
        {QStringLiteral("text"), entry.text},
        {QStringLiteral("description"), entry.description},
        {QStringLiteral("type"), entry.type},
        {QStringLiteral("version"), entry.version},
        {QStringLiteral("url"), entry.url},
        {QStringLiteral("xmlUrl"), entry.xmlUrl},
        {QStringLiteral("htmlUrl"), entry.htmlUrl},
        {QStringLiteral("kind"), entry.kind},
        {QStringLiteral("flags"), entry.flags},
        {QStringLiteral("children"), EntriesToJson(entry.children)},
    };
}

QJsonObject ChannelTreeToJson(const ChannelTree& tree)
{
    // The two dates are left out, as they are not read from the file.
    return QJsonObject {
        {QStringLiteral("title"), tree.title},
        {QStringLiteral("ownerName"), tree.ownerName},
        {QStringLiteral("ownerEmail"), tree.ownerEmail},
        {QStringLiteral("version"), tree.version},
        {QStringLiteral("namespaceUri"), tree.namespaceUri},
        {QStringLiteral("namespaceAttribute"), tree.namespaceAttribute},
        {QStringLiteral("entries"), EntriesToJson(tree.entries)},
    };
}
