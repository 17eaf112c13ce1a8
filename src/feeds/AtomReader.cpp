// SPDX-License-Identifier: MIT
#include "feeds/AtomReader.h"

#include "feeds/DateTime.h"
#include "feeds/HtmlEntities.h"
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

// The text of an html title is markup, whose references are decoded once.
QString TitleText(const xmlNode* title)
{
    const QString text = ElementText(title);
    for (const xmlAttr* a = title->properties; a; a = a->next) {
        const QString type = AttributeText(a).trimmed();
        if (XmlName(a).Is("type")
            && (type.compare(u"html", Qt::CaseInsensitive) == 0
                || type.compare(u"text/html", Qt::CaseInsensitive) == 0))
            return DecodeHtmlReferences(text);
    }
    return text;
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
            feed.title = TitleText(child);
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
    DateTime published = DateTime::Null();
    for (const xmlNode* child = entry->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const XmlName name(child);
        if (name.Is("title")) {
            item->title = TitleText(child);
        } else if (name.Is("link")) {
            ReadLinkHref(child, item->link);
        } else if (name.Is("modified") || name.Is("updated")) {
            const QString value = ElementText(child);
            if (!value.isEmpty())
                ParseIsoDateText(value, item->date);
        } else if (name.Is("published") || name.Is("issued")) {
            ParseIsoDateText(ElementText(child), published);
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
    // An entry's date is when it was published; its last change only stands in.
    if (published.IsValid())
        item->date = published;
    if (item->description.isEmpty()) {
        item->description = std::move(item->content);
        item->content = QString();
    }
    feed.items.push_back(std::move(item));
}
