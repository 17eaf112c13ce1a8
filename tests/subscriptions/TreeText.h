// SPDX-License-Identifier: MIT
// A readable one-line-per-entry picture of a tree, so that tests can state a
// whole expected tree at once.
#pragma once

#include "subscriptions/ChannelTree.h"

#include <QString>
#include <QStringList>

#include <ostream>
#include <string>

/// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

inline bool HoldsChannel(const ChannelEntry& e)
{
    if (!e.xmlUrl.isEmpty())
        return true;
    for (const auto& child : e.children) {
        if (HoldsChannel(*child))
            return true;
    }
    return false;
}

inline void AppendEntryLines(const std::vector<std::unique_ptr<ChannelEntry>>& entries, int depth,
    bool withUrl, QStringList& lines, bool holdingChannels = false)
{
    for (const auto& e : entries) {
        if (holdingChannels && !HoldsChannel(*e))
            continue;
        QString line = QString(depth * 2, QLatin1Char(' ')) + e->title + QStringLiteral(" [%1]").arg(e->kind);
        const auto field = [&line](const char* name, const QString& value) {
            if (!value.isEmpty())
                line += QStringLiteral(" %1=%2").arg(QLatin1String(name), value);
        };
        field("text", e->text);
        field("desc", e->description);
        field("type", e->type);
        field("version", e->version);
        if (withUrl)
            field("url", e->url);
        field("xml", e->xmlUrl);
        field("html", e->htmlUrl);
        field("flags", e->flags);
        lines << line;
        AppendEntryLines(e->children, depth + 1, withUrl, lines, holdingChannels);
    }
}

/// The entries, one per line, children indented by two spaces. The url is
/// left out on request, since the writer never writes it.
inline std::string EntryLines(const std::vector<std::unique_ptr<ChannelEntry>>& entries, bool withUrl = true)
{
    QStringList lines;
    AppendEntryLines(entries, 0, withUrl, lines);
    return lines.join(QLatin1Char('\n')).toStdString();
}

/// The lines of what the writer keeps of the entries: no url, and no outline
/// that neither is a channel nor holds one.
inline std::string WrittenEntryLines(const std::vector<std::unique_ptr<ChannelEntry>>& entries)
{
    QStringList lines;
    AppendEntryLines(entries, 0, false, lines, true);
    return lines.join(QLatin1Char('\n')).toStdString();
}
