// SPDX-License-Identifier: MIT
// The Atom 0.3 and 1.0 feed and entry readers.
#pragma once

#include "feeds/Feed.h"
#include "feeds/XmlNode.h"

#include <libxml/tree.h>

/// Fills the header fields Atom has from a feed element and reads its
/// entries; with ReadTree::Release each entry element is freed once read.
void ReadAtomFeed(xmlNode* feedElement, Feed& feed, ReadTree tree = ReadTree::Keep);
/// Appends one item read from an entry element.
void ReadAtomEntry(const xmlNode* entry, Feed& feed);
