// SPDX-License-Identifier: MIT
// A feed read with libxml2's streaming reader: one item's tree at a time.
#pragma once

#include "feeds/Feed.h"
#include "feeds/XmlNode.h"

#include <QString>

/// Reads the feed in input as the tree readers would, but holds only the
/// element being read (with its ancestors) in memory: each item or entry,
/// and each other child of the channel, is parsed, read and then freed.
/// False when the document is of a shape where a whole tree could read
/// differently (damaged and recovered, a document type with entities, no
/// feed element at its root, a kind of feed found further in): feed is then
/// left part-filled and the caller reads the document whole instead. With
/// releaseRead the input's pages are handed back as they are parsed (see
/// XmlInputCursor); *released then tells whether input.bytes are gone.
/// With a sink, each item goes there once read instead of into the feed.
bool StreamFeed(const XmlInput& input, Feed& feed, const QString& feedUrl, bool releaseRead = false,
    bool* released = nullptr, FeedItemSink* sink = nullptr);
