// SPDX-License-Identifier: MIT
// Why a feed fetched to become a new channel did not become one, in the
// words the subscribe, search and web-import fronts show.
#pragma once

#include "feeds/FeedParser.h"

#include <QString>

#include <cstdint>

class HttpTransfer;

/// Each text is the front's first line with the address, then the cause as
/// one more line, as the update names a channel's failure. "Unsupported URL"
/// is kept for an answer that arrived and is not a feed.
class FeedAddFailure {
public:
    /// The transfer ended without an answer to keep: its own cause (the
    /// HTTP status, a full disk, a time-out ...).
    static QString TransferFailed(const QString& url, const HttpTransfer& transfer);
    /// The answer arrived and is not a usable feed.
    static QString NotAFeed(const QString& url, FeedParseFailure failure, const QString& devicePath);
    /// The feed arrived and could not be kept as the channel's cached file;
    /// error is the platform's code of the failed move.
    static QString NotStored(const QString& url, std::uint32_t error);
};
