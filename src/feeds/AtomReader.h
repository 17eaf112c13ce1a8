// SPDX-License-Identifier: MIT
// The Atom 0.3 and 1.0 feed and entry readers.
#pragma once

#include "feeds/Feed.h"
#include "feeds/XmlName.h"
#include "feeds/XmlNode.h"

#include <QString>

#include <libxml/tree.h>

/// Fills the header fields Atom has from a feed element and reads its
/// entries; with ReadTree::Release each entry element is freed once read.
/// Relative addresses are resolved against feedUrl under the xml:base.
void ReadAtomFeed(
    xmlNode* feedElement, Feed& feed, ReadTree tree = ReadTree::Keep, const QString& feedUrl = {});
/// Reads one element child of the feed element that is not an entry.
void ReadAtomFeedChild(const xmlNode* child, const XmlName& name, Feed& feed, const QString& feedUrl);
/// Appends one item read from an entry element.
void ReadAtomEntry(const xmlNode* entry, Feed& feed, const QString& feedUrl = {});

/// What an Atom link element is for: the page (rel "alternate" or none), the
/// media file (rel "enclosure"), or anything else (self, replies, payment, ...).
enum class LinkRel { Alternate, Enclosure, Other };
LinkRel ReadLinkRel(const xmlNode* link);
/// The link's href (else its text), trimmed and resolved.
QString ReadLinkHref(const xmlNode* link, const QString& feedUrl);
/// A rel="enclosure" link as an enclosure: href, type and length.
Enclosure ReadLinkEnclosure(const xmlNode* link, const QString& feedUrl);
