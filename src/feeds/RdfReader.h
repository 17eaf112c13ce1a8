// SPDX-License-Identifier: MIT
// The RSS 1.0 reader: routes the channel and item children of the RDF root to the RSS readers.
#pragma once

#include "feeds/Feed.h"
#include "feeds/XmlNode.h"

#include <libxml/tree.h>

/// With ReadTree::Release each item element is freed once read.
void ReadRdf(xmlNode* rdf, Feed& feed, ReadTree tree = ReadTree::Keep, const QString& feedUrl = {});
