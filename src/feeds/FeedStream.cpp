// SPDX-License-Identifier: MIT
#include "feeds/FeedStream.h"

#include "feeds/AtomReader.h"
#include "feeds/RdfReader.h"
#include "feeds/RssReader.h"
#include "feeds/XmlName.h"

#include <libxml/xmlreader.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

namespace {

struct ReaderFree {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

// Any error means libxml2 recovered (or gave up), and a recovering reader
// need not build the tree the whole-document parse builds.
void NoteError(void* damaged, xmlErrorPtr error)
{
    if (error && error->level >= XML_ERR_ERROR)
        *static_cast<bool*>(damaged) = true;
}

enum class Kind { None, Rss, Rdf, Atom };

// The whole-tree reading looks for these anywhere in the document, in this
// order; the root's own kind holds only while no earlier name turns up.
constexpr std::string_view kKindNames[] = {"rss", "rdf:RDF", "RDF", "feed"};

Kind KindOfName(size_t index)
{
    switch (index) {
    case 0:
        return Kind::Rss;
    case 1:
    case 2:
        return Kind::Rdf;
    case 3:
        return Kind::Atom;
    }
    return Kind::None;
}

// True when the subtree holds an element the whole-tree reading would take
// for the feed before the root, whose rank is rootRank.
bool HoldsEarlierKind(xmlNode* subtree, size_t rootRank)
{
    for (size_t i = 0; i < rootRank; ++i) {
        if (FindElement(subtree, kKindNames[i]))
            return true;
    }
    return false;
}

} // namespace

namespace {

bool Stream(
    XmlInputCursor& cursor, const XmlInput& input, Feed& feed, const QString& feedUrl, FeedItemSink* sink)
{
    const QuietXmlMessages quiet;
    // The options of the tree readers, so each subtree is the one they get.
    const std::unique_ptr<xmlTextReader, ReaderFree> owned(
        xmlReaderForIO(ReadXmlInputPiece, nullptr, &cursor, input.url.constData(), input.encoding.encoding,
            kXmlReadOptions | XML_PARSE_COMPACT | input.encoding.options));
    xmlTextReader* const reader = owned.get();
    if (!reader)
        return false;
    bool damaged = false;
    xmlTextReaderSetStructuredErrorHandler(reader, NoteError, &damaged);

    Kind kind = Kind::None;
    size_t rank = 0;
    // RSS: the first channel is the feed, and only the first element child
    // of rss is sure to be it.
    enum class Channel { Before, Inside, After } channel = Channel::Before;
    std::optional<RssChannelFields> fields;
    int step = xmlTextReaderRead(reader);
    while (step == 1 && !damaged) {
        const int type = xmlTextReaderNodeType(reader);
        if (type == XML_READER_TYPE_DOCUMENT_TYPE || type == XML_READER_TYPE_ENTITY_REFERENCE)
            return false;
        const int depth = xmlTextReaderDepth(reader);
        if (type != XML_READER_TYPE_ELEMENT) {
            step = xmlTextReaderRead(reader);
            continue;
        }
        xmlNode* const node = xmlTextReaderCurrentNode(reader);
        if (depth == 0) {
            if (kind != Kind::None)
                return false;
            for (rank = 0; rank < std::size(kKindNames); ++rank) {
                if (ElementNameIs(node, kKindNames[rank]))
                    break;
            }
            kind = KindOfName(rank);
            if (kind == Kind::None)
                return false;
            step = xmlTextReaderRead(reader);
            continue;
        }
        if (kind == Kind::Rss && depth == 1) {
            if (channel == Channel::Before) {
                if (!ElementNameIs(node, "channel"))
                    return false;
                fields.emplace(feed, feedUrl);
                channel = Channel::Inside;
                if (!xmlTextReaderIsEmptyElement(reader)) {
                    step = xmlTextReaderRead(reader);
                    continue;
                }
            }
            if (channel == Channel::Inside) {
                fields->Finish();
                channel = Channel::After;
            }
            step = xmlTextReaderNext(reader);
            continue;
        }
        if (kind == Kind::Rss && (depth != 2 || channel != Channel::Inside)) {
            step = xmlTextReaderNext(reader);
            continue;
        }
        xmlNode* const child = xmlTextReaderExpand(reader);
        if (!child || damaged)
            return false;
        const XmlName name(child);
        if (kind == Kind::Rss) {
            if (name.Is("item"))
                ReadRssItem(child, feed, feedUrl);
            else
                fields->Read(child, name);
        } else if (HoldsEarlierKind(child, rank)) {
            return false;
        } else if (kind == Kind::Atom) {
            if (name.Is("entry"))
                ReadAtomEntry(child, feed, feedUrl);
            else
                ReadAtomFeedChild(child, name, feed, feedUrl);
        } else if (name.Is("channel")) {
            ReadRssChannel(child, feed, ReadTree::Keep, feedUrl);
        } else if (name.Is("item")) {
            ReadRssItem(child, feed, feedUrl);
        }
        if (sink)
            GiveItems(feed, *sink);
        step = xmlTextReaderNext(reader);
    }
    if (step != 0 || damaged || kind == Kind::None)
        return false;
    if (channel == Channel::Inside)
        fields->Finish();
    return true;
}

} // namespace

bool StreamFeed(const XmlInput& input, Feed& feed, const QString& feedUrl, bool releaseRead, bool* released,
    FeedItemSink* sink)
{
    if (released)
        *released = false;
    if (input.failure != XmlReadFailure::None || !input.encoding.asciiCompatible)
        return false;
    XmlInputCursor cursor(input, releaseRead);
    const bool read = Stream(cursor, input, feed, feedUrl, sink);
    if (released)
        *released = cursor.Released();
    return read;
}
