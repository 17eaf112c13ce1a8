// SPDX-License-Identifier: MIT
#include "feeds/AtomReader.h"

#include "feeds/DateTime.h"
#include "feeds/RssReader.h"
#include "feeds/XmlName.h"
#include "feeds/XmlNode.h"

#include <new>

namespace {

// Whatever its rel, each link with an href replaces the one before.
void ReadLinkHref(const xmlNode* link, QString& target)
{
    for (const xmlAttr* a = link->properties; a; a = a->next) {
        if (XmlName(a).Is("href"))
            target = AttributeText(a);
    }
}

} // namespace

void ReadAtomFeed(xmlNode* feedElement, Feed& feed, ReadTree tree)
{
    if (!feedElement)
        return;
    xmlNode* next = nullptr;
    for (xmlNode* child = feedElement->children; child; child = next) {
        next = child->next;
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const XmlName name(child);
        if (name.Is("entry")) {
            ReadAtomEntry(child, feed);
            if (tree == ReadTree::Release)
                ReleaseElement(child);
        } else if (name.Is("title")) {
            feed.title = ElementText(child);
        } else if (name.Is("link")) {
            ReadLinkHref(child, feed.link);
        } else if (name.Is("copyright")) {
            feed.copyright = ElementText(child);
        } else if (name.Is("modified") || name.Is("updated")) {
            const QString value = ElementText(child);
            if (!value.isEmpty())
                ParseIsoDateText(value, feed.pubDate);
        }
    }
}

void ReadAtomEntry(const xmlNode* entry, Feed& feed)
{
    if (!entry)
        return;
    std::unique_ptr<FeedItem> item(new (std::nothrow) FeedItem);
    if (!item)
        return;
    for (const xmlNode* child = entry->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const XmlName name(child);
        if (name.Is("title")) {
            item->title = ElementText(child);
        } else if (name.Is("link")) {
            ReadLinkHref(child, item->link);
        } else if (name.Is("modified") || name.Is("updated")) {
            const QString value = ElementText(child);
            if (!value.isEmpty())
                ParseIsoDateText(value, item->date);
        } else if (name.Is("summary")) {
            item->description = CutText(ElementText(child), kItemTextLimit);
        } else if (name.Is("content")) {
            item->content = CutText(ElementText(child), kItemTextLimit);
        } else if (name.Is("author")) {
            for (const xmlNode* part = child->children; part; part = part->next) {
                if (ElementNameIs(part, "name") && FirstChildCarriesText(part))
                    item->author = FirstChildText(part);
            }
        }
    }
    if (item->description.isEmpty()) {
        item->description = std::move(item->content);
        item->content = QString();
    }
    feed.items.push_back(std::move(item));
}
