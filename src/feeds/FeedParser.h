// SPDX-License-Identifier: MIT
// ParseFeedFile: one feed document (RSS 0.9x/2.0, RSS 1.0, Atom) into a Feed.
#pragma once

#include "feeds/Feed.h"

#include <QString>

#include <memory>

/// Why a file gave no feed, for callers that tell the user more than "not a feed".
enum class FeedParseFailure {
    None,
    BadPath, ///< not a usable device path
    NoDocument, ///< unreadable, empty, or not XML at all
    TooLarge, ///< over the size any document is read at
    TooComplex, ///< an element with more attributes than are read
    UnknownKind, ///< no rss, RDF or feed element
    NoTitle, ///< an rss element without a channel, or a feed with an empty title
};

/// Parses the file at a device path; sourcePath is that device path. Null
/// when the file is not a usable feed. feedUrl is the address the file was
/// fetched from: relative enclosure and link addresses are resolved
/// against it (under the document's xml:base); empty leaves them relative.
std::unique_ptr<Feed> ParseFeedFile(
    const QString& devicePath, FeedParseFailure* failure = nullptr, const QString& feedUrl = {});

/// The same for a host path (tools and the command line); sourcePath is the host path.
std::unique_ptr<Feed> ParseFeedHostFile(
    const QString& hostPath, FeedParseFailure* failure = nullptr, const QString& feedUrl = {});

/// ParseFeedHostFile that hands each item to sink and returns the feed
/// without items. On a null result the items given are no feed's.
std::unique_ptr<Feed> ParseFeedHostFileItems(const QString& hostPath, FeedItemSink& sink,
    FeedParseFailure* failure = nullptr, const QString& feedUrl = {});

/// The same read from the document's whole tree, never an item at a time:
/// what every feed was read by before, kept to compare the two.
std::unique_ptr<Feed> ParseFeedHostFileWhole(
    const QString& hostPath, FeedParseFailure* failure = nullptr, const QString& feedUrl = {});

/// Why a downloaded file gave no feed, in words for the user: "The page is
/// HTML, not a feed" when the file is a web page, else the failure's own.
QString FeedFailureText(FeedParseFailure failure, const QString& devicePath);
