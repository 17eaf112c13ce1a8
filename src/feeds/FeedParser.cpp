// SPDX-License-Identifier: MIT
#include "feeds/FeedParser.h"

#include "feeds/AtomReader.h"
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

std::unique_ptr<Feed> ParseAt(
    const QString& hostPath, const QString& sourcePath, const QString& feedUrl, FeedParseFailure* failure)
{
    // The tree lives in its owner until this function returns, whichever way.
    // The readers never change it, so small texts may live inside their nodes:
    // far fewer small allocations on a large feed, and the same tree to read.
    const XmlReadResult read = ReadXmlDocumentChecked(hostPath, XML_PARSE_COMPACT);
    if (read.failure == XmlReadFailure::TooLarge)
        return Fail(failure, FeedParseFailure::TooLarge);
    if (read.failure == XmlReadFailure::TooManyAttributes)
        return Fail(failure, FeedParseFailure::TooComplex);
    const XmlDocument& doc = read.doc;
    if (!doc)
        return Fail(failure, FeedParseFailure::NoDocument);
    // Recovery builds a document even from plain text; without a root
    // element it is no XML document for us.
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root)
        return Fail(failure, FeedParseFailure::NoDocument);

    std::unique_ptr<Feed> feed(new (std::nothrow) Feed);
    if (!feed)
        return Fail(failure, FeedParseFailure::NoDocument);

    // First match wins: a document holding an rss element is RSS even when it
    // has no channel. The tree is ours alone, so the readers free each item
    // once it is copied: the peak memory stays near the size of the tree.
    if (xmlNode* rss = FindElement(root, "rss")) {
        ReadRssChannel(FindElement(rss, "channel"), *feed, ReadTree::Release, feedUrl);
    } else if (xmlNode* rdf = FindElement(root, "rdf:RDF"); rdf || (rdf = FindElement(root, "RDF"))) {
        ReadRdf(rdf, *feed, ReadTree::Release, feedUrl);
    } else if (xmlNode* atom = FindElement(root, "feed")) {
        ReadAtomFeed(atom, *feed, ReadTree::Release, feedUrl);
    } else {
        return Fail(failure, FeedParseFailure::UnknownKind);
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
