// SPDX-License-Identifier: MIT
#include "feeds/RssReader.h"

#include "feeds/DateTime.h"
#include "feeds/XmlName.h"
#include "feeds/XmlNode.h"
#include "util/TextUtil.h"

#include <limits>
#include <new>

namespace {

// An item without a title is named after its description, cut to this length.
constexpr int kFallbackTitleLength = 50;

} // namespace

void ReadRssChannel(xmlNode* channel, Feed& feed, ReadTree tree)
{
    if (!channel)
        return;
    xmlNode* next = nullptr;
    for (xmlNode* child = channel->children; child; child = next) {
        next = child->next;
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const XmlName name(child);
        if (name.Is("item")) {
            ReadRssItem(child, feed);
            // A large feed then needs little more memory than its tree.
            if (tree == ReadTree::Release)
                ReleaseElement(child);
        } else if (name.Is("title")) {
            feed.title = ElementText(child);
        } else if (name.Is("link")) {
            feed.link = ElementText(child);
        } else if (name.Is("language")) {
            feed.language = ElementText(child);
        } else if (name.Is("description")) {
            feed.description = ElementText(child);
        } else if (name.Is("copyright")) {
            feed.copyright = ElementText(child);
        } else if (name.Is("managingeditor")) {
            feed.managingEditor = ElementText(child);
        } else if (name.Is("webmaster")) {
            feed.webMaster = ElementText(child);
        } else if (name.Is("category")) {
            feed.category = ElementText(child);
        } else if (name.Is("docs")) {
            feed.docs = ElementText(child);
        } else if (name.Is("cloud")) {
            feed.cloud = ElementText(child);
        } else if (name.Is("ttl")) {
            feed.ttl = ElementText(child);
        } else if (name.Is("pubdate")) {
            const QString value = ElementText(child);
            if (!value.isEmpty())
                feed.pubDate = ParseDateText(value);
        } else if (name.Is("lastbuilddate")) {
            const QString value = ElementText(child);
            if (!value.isEmpty())
                feed.lastBuildDate = ParseDateText(value);
        }
    }
}

void ReadRssItem(const xmlNode* itemElement, Feed& feed)
{
    if (!itemElement)
        return;
    std::unique_ptr<FeedItem> item(new (std::nothrow) FeedItem);
    if (!item)
        return;
    for (const xmlNode* child = itemElement->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const XmlName name(child);
        if (name.Is("title")) {
            item->title = ElementText(child);
            item->title.replace(QLatin1Char('\n'), QLatin1Char(' '));
        } else if (name.Is("description")) {
            item->description = CutText(ElementText(child), kItemTextLimit);
        } else if (name.Is("content:encoded") || name.Is("encoded")) {
            item->encodedContent = ElementText(child);
        } else if (name.Is("link")) {
            item->link = ElementText(child);
        } else if (name.Is("author")) {
            item->author = ElementText(child);
        } else if (name.Is("source")) {
            for (const xmlAttr* a = child->properties; a; a = a->next) {
                if (XmlName(a).Is("url"))
                    item->sourceUrl = AttributeText(a);
            }
            item->sourceName = FirstChildText(child);
        } else if (name.Is("category")) {
            item->category = ElementText(child);
        } else if (name.Is("pubdate")) {
            const QString value = ElementText(child);
            if (!value.isEmpty())
                item->date = ParseDateText(value);
            // Some feeds put the enclosure inside pubDate; it is taken only
            // when it is the very first child.
            if (ElementNameIs(child->children, "enclosure"))
                ReadEnclosure(child->children, *item);
        } else if (name.Is("date") || name.Is("dc:date")) {
            ParseIsoDateText(ElementText(child), item->date);
        } else if (name.Is("enclosure")) {
            ReadEnclosure(child, *item);
        }
    }
    if (item->title.isEmpty())
        item->title = Summarize(item->description, kFallbackTitleLength);
    feed.items.push_back(std::move(item));
}

void ReadEnclosure(const xmlNode* enclosure, FeedItem& item)
{
    if (!enclosure)
        return;
    for (const xmlAttr* a = enclosure->properties; a; a = a->next) {
        const XmlName name(a);
        if (name.Is("url"))
            item.enclosure.url = AttributeText(a);
        else if (name.Is("type"))
            item.enclosure.type = AttributeText(a);
        else if (name.Is("length"))
            item.enclosure.length = ParseEnclosureLength(AttributeText(a));
    }
}

std::int32_t ParseEnclosureLength(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // The blanks of the C library's number parsing.
    while (i < n
        && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\v' || text[i] == u'\f'
            || text[i] == u'\r'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Lengths of 2 GB and more are clamped rather than wrapped, so a large
    // file never shows a negative size.
    constexpr std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t value = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > limit)
            value = limit;
    }
    if (negative)
        return std::int32_t(-value);
    return value >= limit ? std::numeric_limits<std::int32_t>::max() : std::int32_t(value);
}

QString CutText(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype end = limit;
    if (end > 0 && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
        --end;
    return text.left(end);
}
