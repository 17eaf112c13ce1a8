// SPDX-License-Identifier: MIT
// The clean-up applied to a URL the user typed.
#pragma once

#include <QString>

/// Drops the slashes at the start of the path and folds runs of up to four
/// slashes inside it into one, and writes the scheme and host in lower case
/// (they name the same server in any case); user, password, port, path,
/// query and fragment stay as typed. A text that is not a URL comes back
/// unchanged.
QString NormalizeUrl(const QString& text);

/// The address with its scheme and host in lower case: two addresses with
/// the same key name the same feed.
QString FeedUrlKey(const QString& url);
/// Whether two feed addresses name the same feed: equal except for the case
/// of their scheme and host.
bool SameFeedUrl(const QString& a, const QString& b);
