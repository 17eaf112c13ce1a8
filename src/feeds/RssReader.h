// SPDX-License-Identifier: MIT
// The RSS channel and item readers, also used for RSS 1.0 through the RDF reader.
#pragma once

#include "feeds/EnclosurePicker.h"
#include "feeds/Feed.h"
#include "feeds/XmlName.h"
#include "feeds/XmlNode.h"

#include <QString>

#include <libxml/tree.h>

#include <cstdint>
#include <memory>

/// Item descriptions and Atom summaries and contents are kept to this many characters.
inline constexpr int kItemTextLimit = 3072;

/// Fills the feed's header fields from a channel element and reads its item
/// children; with ReadTree::Release each item element is freed once read.
/// Relative addresses are resolved against feedUrl (the address the feed
/// was fetched from; empty when unknown) under the document's xml:base.
void ReadRssChannel(
    xmlNode* channel, Feed& feed, ReadTree tree = ReadTree::Keep, const QString& feedUrl = {});
/// The channel's own fields, from its children one at a time (for a reader
/// that sees them as they are parsed): Read each element child that is not
/// an item, in document order, then Finish.
class RssChannelFields {
public:
    RssChannelFields(Feed& feed, const QString& feedUrl);
    ~RssChannelFields();
    RssChannelFields(const RssChannelFields&) = delete;
    RssChannelFields& operator=(const RssChannelFields&) = delete;
    void Read(const xmlNode* child, const XmlName& name);
    /// The namespaced stand-ins fill what the channel's own elements left empty.
    void Finish();

private:
    struct State;
    Feed& m_feed;
    const QString& m_feedUrl;
    std::unique_ptr<State> m_state;
};

/// Appends one item read from an item element.
void ReadRssItem(const xmlNode* itemElement, Feed& feed, const QString& feedUrl = {});
/// The url, type and length attributes of an enclosure element, the URL
/// resolved as ReadRssChannel says.
Enclosure ReadEnclosure(const xmlNode* enclosure, const QString& feedUrl);

/// The title and description Media RSS gives inside media:group or
/// media:content, for an item whose own are empty.
struct MediaText {
    QString title;
    QString description;
};
/// Reads a media:content or media:group element (the name of child): offers
/// its contents to picker and keeps the first title and description in
/// text. False when child is neither.
bool ReadMediaRss(const xmlNode* child, const XmlName& name, EnclosurePicker& picker, MediaText& text,
    const QString& feedUrl);

/// An untitled item is named after its description, then its enclosure's
/// file name, then its date.
void NameUntitledItem(FeedItem& item);

/// Leading decimal digits after optional blanks and a sign; 0 when there are
/// none. Values beyond 32 bits saturate.
std::int32_t ParseEnclosureLength(const QString& text);

/// At most limit UTF-16 units of text, never ending inside a surrogate pair.
QString CutText(const QString& text, int limit);
