// SPDX-License-Identifier: MIT
// Feed fixtures of tests/data/feeds, parsed through the host-path entry.
#pragma once

#include "feeds/FeedParser.h"

#include <QString>

#include <memory>

inline QString FeedFixturePath(const char* name)
{
    return QStringLiteral(TEST_DATA_DIR "/feeds/") + QString::fromUtf8(name);
}

inline std::unique_ptr<Feed> ParseFixture(const char* name, FeedParseFailure* failure = nullptr)
{
    return ParseFeedHostFile(FeedFixturePath(name), failure);
}
