// SPDX-License-Identifier: MIT
#include "episodes/DownloadStorageCheck.h"

#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "platform/FileSystem.h"
#include "settings/CSettings.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Checks which message number the storage check gives for a storage location, the folders present
// and the announced length, with 0 meaning that the download may go ahead. Each row of the table
// names a location (0 for the device, 1 for internal storage, 2 for the card), says whether the
// card and internal folders exist, and gives the length and the expected message. A hook replaces
// the real free space with a fixed figure, so the limits are exact. The last test goes through the
// default storage in the settings instead of passing a location.
struct CheckCase {
    const char* what;
    std::uint32_t location;
    bool card;
    bool internal;
    std::int64_t length;
    int message;
};

/// Every volume reports the same free space; the folders asked about are kept.
class StorageCheck : public ::testing::TestWithParam<CheckCase> {
protected:
    void SetUp() override
    {
        if (GetParam().card)
            device.MakeFolder(QStringLiteral("\\Storage Card"));
        if (GetParam().internal)
            device.MakeFolder(QStringLiteral("\\My Storage"));
        // The hook is global and captures this fixture, so TearDown has to clear it before the
        // fixture is gone.
        platform::FileSystem::SetFreeSpaceHookForTest([this](const QString& folder) {
            asked.append(folder);
            return std::optional<std::uint64_t>(kFree);
        });
    }
    void TearDown() override { platform::FileSystem::SetFreeSpaceHookForTest({}); }

    static constexpr std::uint64_t kFree = 5000;
    TempDevice device;
    TestSession session {device};
    QStringList asked;
};

} // namespace

TEST_P(StorageCheck, TheChosenStorageMustBeThereAndHoldTheAnnouncedLength)
{
    const CheckCase& c = GetParam();
    EXPECT_EQ(DownloadStorageCheck::MessageFor(session.Registry(), c.location, c.length), c.message);
    // The free space of the location's own folder is what counts.
    const char* folder = c.location == 2 ? "\\Storage Card"
        : c.location == 1                ? "\\My Storage"
                                         : "\\My Documents";
    // The folder asked about is compared only for a positive length on a storage that is there.
    // For the other rows asked is left unchecked.
    if (c.length > 0 && (c.location != 2 || c.card) && (c.location != 1 || c.internal)) {
        EXPECT_EQ(asked, QStringList {QString::fromUtf8(folder)});
    }
}

// With 5000 free, a length of 5000 still fits and 5001 does not. An absent card is reported even
// for length 0, while absent internal storage is not. A length of -1 stands for unknown and
// passes.
INSTANTIATE_TEST_SUITE_P(Table, StorageCheck,
    ::testing::Values(CheckCase {"device_fits", 0, false, false, 5000, 0},
        CheckCase {"device_full", 0, false, false, 5001, 21143},
        CheckCase {"internal_fits", 1, false, true, 4999, 0},
        CheckCase {"internal_full", 1, false, true, 5001, 21152},
        CheckCase {"internal_absent", 1, false, false, 1, 21152},
        CheckCase {"internal_absent_zero_length", 1, false, false, 0, 0},
        CheckCase {"card_fits", 2, true, true, 5000, 0}, CheckCase {"card_full", 2, true, true, 5001, 21144},
        CheckCase {"card_absent", 2, false, true, 1, 21135},
        CheckCase {"card_absent_zero_length", 2, false, true, 0, 21135},
        CheckCase {"zero_length_always_fits", 0, false, false, 0, 0},
        CheckCase {"unknown_length_fits", 2, true, true, -1, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(StorageCheckDefault, UsesTheChosenStorage)
{
    TempDevice device;
    TestSession session {device};
    ASSERT_TRUE(session.Settings().Load());
    platform::FileSystem::SetFreeSpaceHookForTest(
        [](const QString&) { return std::optional<std::uint64_t>(10); });
    session.Settings().SetDefaultStorage(2);
    // 5 would fit in the 10 that the hook reports, but the card's folder does not exist yet, and
    // that is reported first.
    EXPECT_EQ(DownloadStorageCheck::Check(session.Settings(), 5), 21135);
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    EXPECT_EQ(DownloadStorageCheck::Check(session.Settings(), 11), 21144);
    session.Settings().SetDefaultStorage(0);
    // The same length of 11 gives another number than on the card, because the message depends on
    // the chosen storage.
    EXPECT_EQ(DownloadStorageCheck::Check(session.Settings(), 11), 21143);
    EXPECT_EQ(DownloadStorageCheck::Check(session.Settings(), 10), 0);
    // This test has no fixture to clear the global hook, so it does so itself. Otherwise later
    // tests would still see 10 bytes free.
    platform::FileSystem::SetFreeSpaceHookForTest({});
    session.Settings().Save();
}
