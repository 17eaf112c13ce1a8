// SPDX-License-Identifier: MIT
#include "feeds/FeedParser.h"

#include "feeds/AtomReader.h"
#include "feeds/FeedStream.h"
#include "feeds/RdfReader.h"
#include "feeds/RssReader.h"
#include "feeds/XmlNode.h"
#include "platform/Device.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"

#include <QFile>

#include <libxml/parser.h>

#include <new>

namespace {

std::unique_ptr<Feed> Fail(FeedParseFailure* failure, FeedParseFailure why)
{
    if (failure)
        *failure = why;
    return nullptr;
}

// The kind of feed decides the reader: first match wins, so a document
// holding an rss element is RSS even when it has no channel. The tree is
// ours alone, so the readers free each item once it is copied.
bool ReadFeedTree(xmlNode* root, Feed& feed, const QString& feedUrl)
{
    if (xmlNode* rss = FindElement(root, "rss")) {
        ReadRssChannel(FindElement(rss, "channel"), feed, ReadTree::Release, feedUrl);
    } else if (xmlNode* rdf = FindElement(root, "rdf:RDF"); rdf || (rdf = FindElement(root, "RDF"))) {
        ReadRdf(rdf, feed, ReadTree::Release, feedUrl);
    } else if (xmlNode* atom = FindElement(root, "feed")) {
        ReadAtomFeed(atom, feed, ReadTree::Release, feedUrl);
    } else {
        return false;
    }
    return true;
}

enum class Reading { Stream, Whole };

std::unique_ptr<Feed> ParseAt(const QString& hostPath, const QString& sourcePath, const QString& feedUrl,
    FeedParseFailure* failure, Reading reading = Reading::Stream, FeedItemSink* sink = nullptr)
{
    XmlInput input = ReadXmlInput(hostPath);
    if (input.failure == XmlReadFailure::TooLarge)
        return Fail(failure, FeedParseFailure::TooLarge);
    if (input.failure == XmlReadFailure::TooManyAttributes)
        return Fail(failure, FeedParseFailure::TooComplex);
    if (input.failure != XmlReadFailure::None)
        return Fail(failure, FeedParseFailure::NoDocument);

    std::unique_ptr<Feed> feed(new (std::nothrow) Feed);
    if (!feed)
        return Fail(failure, FeedParseFailure::NoDocument);
    // Most feeds read an item at a time, so that the tree of a large one is
    // never whole in memory; the rest are read whole, as they always were.
    bool released = false;
    if (reading == Reading::Whole || !StreamFeed(input, *feed, feedUrl, true, &released, sink)) {
        if (sink)
            sink->Restart();
        feed.reset(new (std::nothrow) Feed);
        if (!feed)
            return Fail(failure, FeedParseFailure::NoDocument);
        // The streaming reader let go of the bytes it had read.
        if (released)
            input = ReadXmlInput(hostPath);
        // The tree lives in its owner until this function returns, whichever
        // way. The readers never change it, so small texts may live inside
        // their nodes: far fewer small allocations on a large feed.
        const XmlReadResult read = ParseXmlInput(input, XML_PARSE_COMPACT);
        const XmlDocument& doc = read.doc;
        if (!doc)
            return Fail(failure, FeedParseFailure::NoDocument);
        // Recovery builds a document even from plain text; without a root
        // element it is no XML document for us.
        xmlNode* root = xmlDocGetRootElement(doc.get());
        if (!root)
            return Fail(failure, FeedParseFailure::NoDocument);
        if (!ReadFeedTree(root, *feed, feedUrl))
            return Fail(failure, FeedParseFailure::UnknownKind);
        if (sink)
            GiveItems(*feed, *sink);
    }
    feed->sourcePath = sourcePath;
    if (feed->title.isEmpty())
        return Fail(failure, FeedParseFailure::NoTitle);
    if (failure)
        *failure = FeedParseFailure::None;
    return feed;
}

} // namespace

std::unique_ptr<Feed> ParseFeedFile(
    const QString& devicePath, FeedParseFailure* failure, const QString& feedUrl)
{
    const QString hostPath = platform::Device::ToHostPath(devicePath);
    if (hostPath.isEmpty())
        return Fail(failure, FeedParseFailure::BadPath);
    return ParseAt(hostPath, devicePath, feedUrl, failure);
}

std::unique_ptr<Feed> ParseFeedHostFile(
    const QString& hostPath, FeedParseFailure* failure, const QString& feedUrl)
{
    return ParseAt(hostPath, hostPath, feedUrl, failure);
}

std::unique_ptr<Feed> ParseFeedHostFileItems(
    const QString& hostPath, FeedItemSink& sink, FeedParseFailure* failure, const QString& feedUrl)
{
    return ParseAt(hostPath, hostPath, feedUrl, failure, Reading::Stream, &sink);
}

std::unique_ptr<Feed> ParseFeedHostFileWhole(
    const QString& hostPath, FeedParseFailure* failure, const QString& feedUrl)
{
    return ParseAt(hostPath, hostPath, feedUrl, failure, Reading::Whole);
}

QString FeedFailureText(FeedParseFailure failure, const QString& devicePath)
{
    using platform::Strings;
    namespace Id = platform::StringId;
    switch (failure) {
    case FeedParseFailure::None:
        return QString();
    case FeedParseFailure::TooLarge:
    case FeedParseFailure::TooComplex:
        return Strings::Get(Id::FeedTooLarge);
    case FeedParseFailure::NoTitle:
        return Strings::Get(Id::FeedWithoutTitle);
    default:
        break;
    }
    // A server's error or login page comes as HTML where the feed was asked for.
    QFile file(platform::Device::ToHostPath(devicePath));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(2048).toLower();
        if (head.contains("<html") || head.contains("<!doctype html"))
            return Strings::Get(Id::FeedIsHtml);
    }
    return Strings::Get(Id::FeedNotAFeed);
}
