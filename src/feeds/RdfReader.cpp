// SPDX-License-Identifier: MIT
#include "feeds/RdfReader.h"

#include "feeds/RssReader.h"
#include "feeds/XmlName.h"

// Walks the root's direct children once in document order and skips names other than channel and
// item. The next pointer is saved first because ReleaseElement may free the current child; a null
// root leaves feed unchanged.
void ReadRdf(xmlNode* rdf, Feed& feed, ReadTree tree, const QString& feedUrl)
{
    if (!rdf)
        return;
    // In RSS 1.0 the items are siblings of the channel, in either order.
    xmlNode* next = nullptr;
    for (xmlNode* child = rdf->children; child; child = next) {
        next = child->next;
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const XmlName name(child);
        if (name.Is("channel")) {
            ReadRssChannel(child, feed, tree, feedUrl);
        } else if (name.Is("item")) {
            ReadRssItem(child, feed, feedUrl);
            if (tree == ReadTree::Release)
                ReleaseElement(child);
        }
    }
}
