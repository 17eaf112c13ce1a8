// SPDX-License-Identifier: MIT
// Addresses in a feed as a downloader needs them: trimmed, and absolute by
// the xml:base attributes around them and the address the feed came from.
#pragma once

#include <QString>

#include <libxml/tree.h>

/// The address text found at node (an attribute's or element's value),
/// trimmed, and resolved when relative: against the xml:base attributes of
/// node and its ancestors, innermost last, and under them feedUrl. Without
/// any base it stays as the feed wrote it.
QString ResolveFeedUrl(const xmlNode* node, const QString& text, const QString& feedUrl);

/// reference resolved against base as a browser does; reference itself when
/// it is already absolute or base is not an absolute address.
QString ResolveReference(const QString& reference, const QString& base);
