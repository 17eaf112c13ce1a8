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

inline void AppendEntryLines(
    const std::vector<std::unique_ptr<ChannelEntry>>& entries, int depth, bool withUrl, QStringList& lines)
{
    for (const auto& e : entries) {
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
        AppendEntryLines(e->children, depth + 1, withUrl, lines);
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
