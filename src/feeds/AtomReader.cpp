// SPDX-License-Identifier: MIT
#include "feeds/AtomReader.h"

#include "feeds/DateTime.h"
#include "feeds/EnclosurePicker.h"
#include "feeds/HtmlEntities.h"
#include "feeds/RssReader.h"
#include "feeds/XmlBase.h"
#include "feeds/XmlName.h"
#include "feeds/XmlNode.h"

#include <new>

namespace {

// Link relations may also be written as IANA registry addresses.
constexpr QLatin1StringView kRelationRegistry("http://www.iana.org/assignments/relation/");

// The first page link counts: later ones are other languages or formats of it.
void ReadPageLink(const xmlNode* link, QString& target, const QString& feedUrl)
{
    // A link whose address comes out empty leaves the target empty, so a later one still gets its
    // turn.
    if (target.isEmpty() && ReadLinkRel(link) == LinkRel::Alternate)
        target = ReadLinkHref(link, feedUrl);
}

// The text of an html title is markup, whose references are decoded once.
QString TitleText(const xmlNode* title)
{
    // The XML parser has already decoded one level. A title written as A &amp;amp; B arrives as A
    // &amp; B; for the html type it becomes A & B, while for any other type, or none, it stays as
    // it arrived.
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

// A link without a relation counts as Alternate, as Atom defines it. The registry prefix is cut
// off before comparing, so the full address ending in "enclosure" and the bare word give the same
// result.
LinkRel ReadLinkRel(const xmlNode* link)
{
    QString rel;
    for (const xmlAttr* a = link->properties; a; a = a->next) {
        if (XmlName(a).Is("rel"))
            rel = AttributeText(a).trimmed();
    }
    if (rel.startsWith(kRelationRegistry, Qt::CaseInsensitive))
        rel = rel.mid(kRelationRegistry.size());
    if (rel.isEmpty() || rel.compare(QLatin1String("alternate"), Qt::CaseInsensitive) == 0)
        return LinkRel::Alternate;
    if (rel.compare(QLatin1String("enclosure"), Qt::CaseInsensitive) == 0)
        return LinkRel::Enclosure;
    return LinkRel::Other;
}

QString ReadLinkHref(const xmlNode* link, const QString& feedUrl)
{
    for (const xmlAttr* a = link->properties; a; a = a->next) {
        // The first href decides, even when it is empty; the link's text is used only when there
        // is no such attribute.
        if (XmlName(a).Is("href"))
            return ResolveFeedUrl(link, AttributeText(a), feedUrl);
    }
    // Some feeds write the address as the link's text, as RSS does.
    return ResolveFeedUrl(link, ElementText(link), feedUrl);
}

Enclosure ReadLinkEnclosure(const xmlNode* link, const QString& feedUrl)
{
    Enclosure enclosure;
    enclosure.url = ReadLinkHref(link, feedUrl);
    for (const xmlAttr* a = link->properties; a; a = a->next) {
        const XmlName name(a);
        if (name.Is("type"))
            enclosure.type = AttributeText(a).trimmed();
        else if (name.Is("length"))
            enclosure.length = ParseEnclosureLength(AttributeText(a));
    }
    return enclosure;
}

// The entries' text is copied into the feed as each one is read, so with ReadTree::Release its
// element can go at once and a long feed need not stay in memory twice. The caller must not use
// the entries of the tree afterwards.
void ReadAtomFeed(xmlNode* feedElement, Feed& feed, ReadTree tree, const QString& feedUrl)
{
    if (!feedElement)
        return;
    xmlNode* next = nullptr;
    for (xmlNode* child = feedElement->children; child; child = next) {
        // Fetched before the child is handled, because a released child can no longer say what
        // follows it.
        next = child->next;
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const XmlName name(child);
        if (name.Is("entry")) {
            ReadAtomEntry(child, feed, feedUrl);
            if (tree == ReadTree::Release)
                ReleaseElement(child);
        } else {
            ReadAtomFeedChild(child, name, feed, feedUrl);
        }
    }
}

// An extension title only fills an empty title, while the feed's own title always overwrites, so
// the own one wins in either order. With several modified or updated elements, each that has text
// is parsed into the same date in turn.
void ReadAtomFeedChild(const xmlNode* child, const XmlName& name, Feed& feed, const QString& feedUrl)
{
    if (name.IsExtension()) {
        if (name.Is("title") && feed.title.isEmpty())
            feed.title = ElementText(child);
    } else if (name.Is("title")) {
        feed.title = TitleText(child);
    } else if (name.Is("link")) {
        ReadPageLink(child, feed.link, feedUrl);
    } else if (name.Is("copyright")) {
        feed.copyright = ElementText(child);
    } else if (name.Is("modified") || name.Is("updated")) {
        const QString value = ElementText(child);
        if (!value.isEmpty())
            ParseIsoDateText(value, feed.pubDate);
    }
}

// The loop only collects; fallbacks are settled after it, so the result does not depend on whether
// an extension stands before or after the entry's own element.
void ReadAtomEntry(const xmlNode* entry, Feed& feed, const QString& feedUrl)
{
    if (!entry)
        return;
    std::unique_ptr<FeedItem> item(new (std::nothrow) FeedItem);
    // Without memory for the item, this entry is left out and the feed goes on with the next.
    if (!item)
        return;
    QString otherTitle;
    QString otherDescription;
    MediaText media;
    EnclosurePicker enclosures;
    // Kept apart from the item's date, so that an updated element read later cannot overwrite the
    // publishing date.
    DateTime published = DateTime::Null();
    for (const xmlNode* child = entry->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const XmlName name(child);
        if (name.IsExtension()) {
            // media:title, itunes:summary and the like only stand in for
            // what the entry's own elements leave empty.
            if (ReadMediaRss(child, name, enclosures, media, feedUrl))
                continue;
            // Any other extension gives an empty value, which changes nothing in the slot below.
            // The first title, and the first description or summary, that has text is kept.
            const QString value = name.Is("title") || name.Is("description") || name.Is("summary")
                ? ElementText(child)
                : QString();
            QString& slot = name.Is("title") ? otherTitle : otherDescription;
            if (slot.isEmpty())
                slot = value;
        } else if (name.Is("title")) {
            item->title = TitleText(child);
        } else if (name.Is("link")) {
            // Enclosure links are only offered here, and Pick chooses among them after the loop.
            // All other links go to ReadPageLink, which ignores those that are not alternates.
            if (ReadLinkRel(child) == LinkRel::Enclosure)
                enclosures.Offer(ReadLinkEnclosure(child, feedUrl), EnclosurePicker::Source::Enclosure);
            else
                ReadPageLink(child, item->link, feedUrl);
        } else if (name.Is("modified") || name.Is("updated")) {
            const QString value = ElementText(child);
            if (!value.isEmpty())
                ParseIsoDateText(value, item->date);
        } else if (name.Is("published") || name.Is("issued")) {
            ParseIsoDateText(ElementText(child), published);
        } else if (name.Is("id")) {
            item->guid = ElementText(child).trimmed();
        } else if (name.Is("summary")) {
            item->description = CutText(ElementText(child), kItemTextLimit);
        } else if (name.Is("content")) {
            item->content = CutText(ElementText(child), kItemTextLimit);
        } else if (name.Is("author")) {
            for (const xmlNode* part = child->children; part; part = part->next) {
                if (ElementNameIs(part, "name")) {
                    const QString text = TextContent(part);
                    // With several named authors the last one counts; an empty name does not erase
                    // an earlier one.
                    if (!text.isEmpty())
                        item->author = text;
                }
            }
        }
    }
    // An entry's date is when it was published; its last change only stands in.
    if (published.IsValid())
        item->date = published;
    // The entry's own content comes before any extension text. It is cleared explicitly, because a
    // string that was moved from has no defined value.
    if (item->description.isEmpty()) {
        item->description = std::move(item->content);
        item->content = QString();
    }
    // Listed in order of preference: the first that has text fills the description, and the second
    // is then passed over. The titles below work the same way.
    for (const QString* other : {&otherDescription, &media.description}) {
        if (item->description.isEmpty())
            item->description = CutText(*other, kItemTextLimit);
    }
    for (const QString* other : {&otherTitle, &media.title}) {
        if (item->title.isEmpty())
            item->title = *other;
    }
    // Every link and media element has been offered by now, so the choice is among all of them.
    item->enclosure = enclosures.Pick();
    // Comes after the title fallbacks, so that only an item still without a title needs a name.
    NameUntitledItem(*item);
    feed.items.push_back(std::move(item));
}
