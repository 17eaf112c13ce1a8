// SPDX-License-Identifier: MIT
// The RSS channel and item readers, also used for RSS 1.0 through the RDF reader.
#pragma once

#include "feeds/Feed.h"
#include "feeds/XmlNode.h"

#include <QString>

#include <libxml/tree.h>

#include <cstdint>

/// Item descriptions and Atom summaries and contents are kept to this many characters.
inline constexpr int kItemTextLimit = 3072;

/// Fills the feed's header fields from a channel element and reads its item
/// children; with ReadTree::Release each item element is freed once read.
void ReadRssChannel(xmlNode* channel, Feed& feed, ReadTree tree = ReadTree::Keep);
/// Appends one item read from an item element.
void ReadRssItem(const xmlNode* itemElement, Feed& feed);
/// Copies the url, type and length attributes present on an enclosure element.
void ReadEnclosure(const xmlNode* enclosure, FeedItem& item);

/// Leading decimal digits after optional blanks and a sign; 0 when there are
/// none. Values beyond 32 bits saturate.
std::int32_t ParseEnclosureLength(const QString& text);

/// At most limit UTF-16 units of text, never ending inside a surrogate pair.
QString CutText(const QString& text, int limit);
