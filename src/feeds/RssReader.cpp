// SPDX-License-Identifier: MIT
#include "feeds/RssReader.h"

#include "feeds/AtomReader.h"
#include "feeds/DateTime.h"
#include "feeds/Duration.h"
#include "feeds/XmlBase.h"
#include "util/TextUtil.h"

#include <QUrl>

#include <limits>
#include <new>

namespace {

// An item without a title is named after its description, cut to this length.
constexpr int kFallbackTitleLength = 50;

// Values that namespaced elements (itunes, media, dc, googleplay, content,
// atom) offer: each fills its field only where the plain RSS element left it
// missing or empty, whatever the order in the document.
struct Fallbacks {
    QString title;
    QString summary; // itunes:summary
    QString description; // googleplay:description, media:description
    QString author; // itunes:author, dc:creator
    QString category; // itunes:category
    QString link; // atom:link rel="alternate"

    // The first non-empty value in document order stays; an empty one leaves the slot open for a
    // later element.
    static void Keep(QString& slot, const QString& value)
    {
        if (slot.isEmpty())
            slot = value;
    }
};

// Successive calls on one field form a ranking: the first non-empty fallback wins and the calls
// after it change nothing.
void Fill(QString& field, const QString& fallback)
{
    if (field.isEmpty())
        field = fallback;
}

// itunes:category names its category in an attribute.
QString CategoryText(const xmlNode* element)
{
    // A text attribute decides the result even when it is blank, giving an empty string; the
    // element's own text counts only when the attribute is absent.
    for (const xmlAttr* a = element->properties; a; a = a->next) {
        if (XmlName(a).Is("text"))
            return AttributeText(a).trimmed();
    }
    return ElementText(element);
}

// The namespaced children an item and a channel share.
void ReadExtension(const xmlNode* child, const XmlName& name, Fallbacks& fallbacks, const QString& feedUrl)
{
    if (name.Is("title")) {
        Fallbacks::Keep(fallbacks.title, ElementText(child));
    } else if (name.Is("summary")) {
        Fallbacks::Keep(fallbacks.summary, ElementText(child));
    } else if (name.Is("description")) {
        Fallbacks::Keep(fallbacks.description, ElementText(child));
    } else if (name.Is("author") || name.Is("creator")) {
        Fallbacks::Keep(fallbacks.author, ElementText(child));
    } else if (name.Is("category")) {
        Fallbacks::Keep(fallbacks.category, CategoryText(child));
    } else if (name.Is("link")) {
        if (ReadLinkRel(child) == LinkRel::Alternate)
            Fallbacks::Keep(fallbacks.link, ReadLinkHref(child, feedUrl));
    }
}

// The file name an address ends in, decoded, without its extension.
QString FileTitle(const QString& url)
{
    QString name = QUrl(url).fileName();
    // Only the last extension goes, and a dot at position 0 starts none: "a.b.mp3" gives "a.b",
    // while ".mp3" stays whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name.trimmed();
}

} // namespace

struct RssChannelFields::State {
    Fallbacks fallbacks;
};

RssChannelFields::RssChannelFields(Feed& feed, const QString& feedUrl)
    : m_feed(feed)
    , m_feedUrl(feedUrl)
    , m_state(std::make_unique<State>())
{
}

// Defined after State because destroying m_state needs the complete type.
RssChannelFields::~RssChannelFields() = default;

// Plain elements are written to the feed at once, so a repeated title or link overwrites the one
// before, while extension values wait in m_state. Finish has to follow the last Read, or those
// values never reach the feed.
void RssChannelFields::Read(const xmlNode* child, const XmlName& name)
{
    Feed& feed = m_feed;
    const QString& feedUrl = m_feedUrl;
    // Tested first because Is("title") also matches a prefixed title; without this branch
    // itunes:title would overwrite the plain one.
    if (name.IsExtension()) {
        ReadExtension(child, name, m_state->fallbacks, feedUrl);
    } else if (name.Is("title")) {
        feed.title = ElementText(child);
    } else if (name.Is("link")) {
        feed.link = ResolveFeedUrl(child, ElementText(child), feedUrl);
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

// Runs after the children are read, since a plain element may follow its extension twin. For the
// description, the summary ranks above the other extension text. A second call in a row changes
// nothing.
void RssChannelFields::Finish()
{
    const Fallbacks& fallbacks = m_state->fallbacks;
    Fill(m_feed.title, fallbacks.title);
    Fill(m_feed.link, fallbacks.link);
    Fill(m_feed.description, fallbacks.summary);
    Fill(m_feed.description, fallbacks.description);
    Fill(m_feed.category, fallbacks.category);
}

// Reads the children in one pass: items are appended to feed as they come, the rest goes through
// one RssChannelFields. With ReadTree::Release the item elements are freed on the way, so the
// caller must not use them afterwards.
void ReadRssChannel(xmlNode* channel, Feed& feed, ReadTree tree, const QString& feedUrl)
{
    if (!channel)
        return;
    RssChannelFields fields(feed, feedUrl);
    xmlNode* next = nullptr;
    for (xmlNode* child = channel->children; child; child = next) {
        // Taken before the body runs, because ReleaseElement may free child and its next pointer
        // with it.
        next = child->next;
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const XmlName name(child);
        if (name.Is("item")) {
            ReadRssItem(child, feed, feedUrl);
            // A large feed then needs little more memory than its tree.
            if (tree == ReadTree::Release)
                ReleaseElement(child);
        } else {
            fields.Read(child, name);
        }
    }
    fields.Finish();
}

// Plain elements go straight into the item, while extension values, media texts and enclosure
// candidates are collected apart and ranked after the loop, so a fallback never beats a filled
// plain element by coming later. An item is appended even when no known child was found.
void ReadRssItem(const xmlNode* itemElement, Feed& feed, const QString& feedUrl)
{
    if (!itemElement)
        return;
    // If the allocation returns null, this item is skipped and the items already in feed stay.
    std::unique_ptr<FeedItem> item(new (std::nothrow) FeedItem);
    if (!item)
        return;
    Fallbacks fallbacks;
    MediaText media;
    EnclosurePicker enclosures;
    for (const xmlNode* child = itemElement->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const XmlName name(child);
        // Dates and content:encoded are read under any prefix.
        if (name.Is("encoded")) {
            // Tested ahead of IsExtension, which would otherwise claim the prefixed name. The text
            // is kept uncut here; only the copy that may fill the description is shortened.
            item->encodedContent = ElementText(child);
        } else if (name.Is("pubdate")) {
            const QString value = ElementText(child);
            if (!value.isEmpty())
                item->date = ParseDateText(value);
            // Some feeds put the enclosure inside pubDate.
            for (const xmlNode* inner = child->children; inner; inner = inner->next) {
                if (ElementNameIs(inner, "enclosure"))
                    enclosures.Offer(ReadEnclosure(inner, feedUrl), EnclosurePicker::Source::Enclosure);
            }
        } else if (name.Is("date")) {
            ParseIsoDateText(ElementText(child), item->date);
        } else if (name.IsExtension()) {
            // True means a media group or content was consumed. Other media elements, such as a
            // title directly under the item, come back false and go on to ReadExtension as
            // fallbacks.
            if (ReadMediaRss(child, name, enclosures, media, feedUrl))
                continue;
            if (name.Is("duration"))
                item->durationSeconds = ParseDurationText(ElementText(child));
            else if (name.Is("link") && ReadLinkRel(child) == LinkRel::Enclosure)
                enclosures.Offer(ReadLinkEnclosure(child, feedUrl), EnclosurePicker::Source::Enclosure);
            else
                ReadExtension(child, name, fallbacks, feedUrl);
        } else if (name.Is("title")) {
            item->title = ElementText(child);
        } else if (name.Is("description")) {
            item->description = CutText(ElementText(child), kItemTextLimit);
        } else if (name.Is("link")) {
            item->link = ResolveFeedUrl(child, ElementText(child), feedUrl);
        } else if (name.Is("author")) {
            item->author = ElementText(child);
        } else if (name.Is("source")) {
            for (const xmlAttr* a = child->properties; a; a = a->next) {
                if (XmlName(a).Is("url"))
                    item->sourceUrl = AttributeText(a);
            }
            item->sourceName = TextContent(child);
        } else if (name.Is("category")) {
            item->category = ElementText(child);
        } else if (name.Is("guid")) {
            item->guid = ElementText(child).trimmed();
        } else if (name.Is("enclosure")) {
            enclosures.Offer(ReadEnclosure(child, feedUrl), EnclosurePicker::Source::Enclosure);
        }
    }
    Fill(item->title, fallbacks.title);
    Fill(item->title, media.title);
    item->title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    Fill(item->link, fallbacks.link);
    Fill(item->author, fallbacks.author);
    Fill(item->category, fallbacks.category);
    // The show notes of most podcasts are in content:encoded or itunes:summary alone.
    Fill(item->description, CutText(item->encodedContent, kItemTextLimit));
    // Has an effect only when both the plain description and content:encoded gave nothing; from
    // here the first non-empty text wins.
    Fill(item->description, CutText(fallbacks.summary, kItemTextLimit));
    Fill(item->description, CutText(fallbacks.description, kItemTextLimit));
    Fill(item->description, CutText(media.description, kItemTextLimit));
    // Picked after the loop, once the enclosure, link and media candidates have been offered, and
    // before NameUntitledItem, which may take the title from the chosen url.
    item->enclosure = enclosures.Pick();
    NameUntitledItem(*item);
    feed.items.push_back(std::move(item));
}

Enclosure ReadEnclosure(const xmlNode* element, const QString& feedUrl)
{
    Enclosure enclosure;
    if (!element)
        return enclosure;
    for (const xmlAttr* a = element->properties; a; a = a->next) {
        const XmlName name(a);
        if (name.Is("url"))
            enclosure.url = ResolveFeedUrl(element, AttributeText(a), feedUrl);
        else if (name.Is("type"))
            enclosure.type = AttributeText(a).trimmed();
        else if (name.Is("length"))
            enclosure.length = ParseEnclosureLength(AttributeText(a));
    }
    return enclosure;
}

// Returns true when child was a media group or content, so the caller stops there. A group
// collects its own texts and hands its contents to recursive calls; a content offers itself to
// picker.
bool ReadMediaRss(const xmlNode* child, const XmlName& name, EnclosurePicker& picker, MediaText& text,
    const QString& feedUrl)
{
    // The prefix alone is enough, and so is the namespace under another prefix. Comparing just the
    // first 28 characters, the length of the literal, also accepts an address with a trailing
    // slash.
    if (name.Prefix() != "media"
        && !(child->ns && child->ns->href
            && xmlStrncmp(child->ns->href, BAD_CAST "http://search.yahoo.com/mrss", 28) == 0))
        return false;
    const bool group = name.Is("group");
    if (!group && !name.Is("content"))
        return false;
    // A group holds contents and may title them; a content may title itself.
    for (const xmlNode* part = child->children; part; part = part->next) {
        if (part->type != XML_ELEMENT_NODE)
            continue;
        const XmlName partName(part);
        // The first non-empty text in document order wins across the media elements of an item,
        // because text is shared by the recursive calls and by the caller's loop.
        if (partName.Is("title") && text.title.isEmpty())
            text.title = ElementText(part);
        else if (partName.Is("description") && text.description.isEmpty())
            text.description = ElementText(part);
        else if (group && partName.Is("content"))
            ReadMediaRss(part, partName, picker, text, feedUrl);
    }
    if (group)
        return true;
    Enclosure enclosure;
    bool media = false;
    for (const xmlAttr* a = child->properties; a; a = a->next) {
        const XmlName attribute(a);
        if (attribute.Is("url")) {
            enclosure.url = ResolveFeedUrl(child, AttributeText(a), feedUrl);
        } else if (attribute.Is("type")) {
            enclosure.type = AttributeText(a).trimmed();
        } else if (attribute.Is("filesize")) {
            enclosure.length = ParseEnclosureLength(AttributeText(a));
        } else if (attribute.Is("medium")) {
            const QString medium = AttributeText(a).trimmed();
            media = medium.compare(QLatin1String("audio"), Qt::CaseInsensitive) == 0
                || medium.compare(QLatin1String("video"), Qt::CaseInsensitive) == 0;
        }
    }
    picker.Offer(enclosure, EnclosurePicker::Source::MediaContent, media);
    return true;
}

// Tries one source after another, each only while the title is still empty, so the description,
// enclosure and date must be final before the call. An item that yields nothing from them stays
// untitled.
void NameUntitledItem(FeedItem& item)
{
    if (item.title.isEmpty())
        item.title = Summarize(item.description, kFallbackTitleLength);
    if (item.title.isEmpty())
        item.title = FileTitle(item.enclosure.url);
    // An item with a date of its own (day 0 is the initial value) is named after it.
    if (item.title.isEmpty() && item.date.IsValid() && item.date.days >= 1)
        item.title = FormatDateTime(item.date, "%Y-%m-%d %H:%M");
}

// Reads a leading number and ignores what follows: "12 MB" gives 12, "3000000000" gives
// 2147483647, and text without leading digits gives 0.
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
        // Clamping after each digit keeps value at or below 2147483648, so the next multiplication
        // by 10 cannot overflow 64 bits however long the digit run is.
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > limit)
            value = limit;
    }
    // The limit is one above the largest positive result so that "-2147483648" comes out exactly;
    // numbers further below zero stop at that value too.
    if (negative)
        return std::int32_t(-value);
    return value >= limit ? std::numeric_limits<std::int32_t>::max() : std::int32_t(value);
}

QString CutText(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype end = limit;
    // Avoids splitting a surrogate pair: with limit 50 and a pair at indexes 49 and 50, the cut
    // moves to 49. Reading text[end] is in range because the text is longer than limit.
    if (end > 0 && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
        --end;
    return text.left(end);
}
