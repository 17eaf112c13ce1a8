// SPDX-License-Identifier: MIT
#include "subscriptions/ChannelEntry.h"

#include <gtest/gtest.h>

namespace {

// Tests how ChannelEntry switches the sync and invalid markers inside its semicolon-ended flags
// text. Each case starts from a text, sets one marker on or off, and checks the new text, the
// matching getter and that the other marker is untouched.
struct MarkerCase {
    // Becomes part of the test's name, so it must be unique.
    const char* name;
    const char* before;
    bool sync; ///< the sync marker, else the invalid one
    bool on;
    const char* after;
};

class ChannelEntryMarkers : public ::testing::TestWithParam<MarkerCase> { };

} // namespace

TEST_P(ChannelEntryMarkers, EditTheFlagsText)
{
    const MarkerCase& c = GetParam();
    ChannelEntry entry;
    entry.flags = QString::fromLatin1(c.before);
    if (c.sync)
        entry.SetSyncMark(c.on);
    else
        entry.SetInvalid(c.on);
    EXPECT_EQ(entry.flags, QString::fromLatin1(c.after));
    EXPECT_EQ(c.sync ? entry.IsSyncMarked() : entry.IsInvalid(), c.on);
    // The other marker is left as it was.
    const QString other = QString::fromLatin1(c.sync ? "invalid;" : "sync;");
    // The expected state of the other marker is read off the starting text: for sync;invalid;sync;
    // with sync switched off, invalid; is in it, so IsInvalid must still be true.
    EXPECT_EQ(
        c.sync ? entry.IsInvalid() : entry.IsSyncMarked(), QString::fromLatin1(c.before).contains(other));
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelEntryMarkers,
    ::testing::Values(MarkerCase {"SyncOnEmpty", "", true, true, "sync;"},
        MarkerCase {"SyncOnAppendsOnce", "sync;", true, true, "sync;"},
        MarkerCase {"SyncOnAfterOthers", "invalid;", true, true, "invalid;sync;"},
        MarkerCase {"SyncOffRemovesEvery", "sync;invalid;sync;", true, false, "invalid;"},
        MarkerCase {"InvalidOnAppendsOnce", "sync;invalid;", false, true, "sync;invalid;"},
        MarkerCase {"InvalidOffRemovesEvery", "invalid;sync;invalid;", false, false, "sync;"}),
    [](const ::testing::TestParamInfo<MarkerCase>& info) { return std::string(info.param.name); });
