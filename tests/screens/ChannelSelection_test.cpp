// SPDX-License-Identifier: MIT
#include "screens/shared/ChannelSelection.h"

#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "settings/CSettings.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/SubscriptionStore.h"
#include "subscriptions/TreeText.h"

#include <gtest/gtest.h>

namespace {

// Checks how a ChannelSelection stays valid while the SubscriptionStore under it changes. The
// fixture loads the tree and adds channels whose address is derived from their title, so a record
// can be recognised by either. One test deletes, deselects and resets on a single store. The other
// lets a second store rewrite the saved tree, then asks the selection to reload it.
const QByteArray kFeed = "<rss version=\"2.0\"><channel><title>Cached</title>"
                         "<item><title>One</title></item></channel></rss>";

class ChannelSelectionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.Settings().Load()); }

    void LoadChannels(const QStringList& titles)
    {
        ASSERT_TRUE(model.LoadTree(QString()));
        for (const QString& t : titles) {
            auto entry = std::make_unique<ChannelEntry>();
            entry->title = t;
            entry->xmlUrl = QStringLiteral("http://example.org/") + t;
            entry->kind = ChannelEntry::KindFor(entry->xmlUrl);
            // The record takes over the entry here, so title, address and kind have to be set
            // before the move.
            auto record = Channel::ForNewEntry(std::move(entry), session.Settings().GetXmlPath());
            ASSERT_TRUE(model.AddChannel(record));
        }
    }
    QStringList Titles() const
    {
        QStringList titles;
        for (const auto& c : model.Channels())
            titles << c->entry->title;
        return titles;
    }

    // Members are built in this order and destroyed in reverse: the session needs the device, and
    // the store reference and the selection need the session.
    TempDevice device;
    TestSession session {device};
    SubscriptionStore& model = session.Subscriptions();
    ChannelSelection current {model};
};

TEST_F(ChannelSelectionTest, DeletingTheCurrentChannelMakesTheFirstOneCurrent)
{
    LoadChannels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    Channel* b = model.Index().FindChannelByTitle(QStringLiteral("B"));
    device.WriteFile(
        FeedCachePath(session.Settings().GetXmlPath(), ChannelFileName(QStringLiteral("B"))), kFeed);
    current.Set(b);
    ASSERT_EQ(current.Get(), b);

    ASSERT_TRUE(model.DeleteChannel(b));
    EXPECT_EQ(Titles(), (QStringList {QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(
        EntryLines(model.Tree()->entries), "A [2] xml=http://example.org/A\nC [2] xml=http://example.org/C");
    // The pointer b is not used again once DeleteChannel has succeeded. The selection has to give
    // up that record and fall back to the front one, here A.
    EXPECT_EQ(current.Get(), model.Channels().front().get());

    ChannelEntry strangerEntry;
    Channel stranger;
    stranger.entry = &strangerEntry;
    EXPECT_FALSE(model.DeleteChannel(&stranger)) << "only listed records";

    // A null selection does not stay null while channels exist: Get answers with the first one. It
    // returns nullptr only after Reset has emptied the store.
    current.Set(nullptr);
    EXPECT_EQ(current.Get(), model.Channels().front().get());
    model.Reset();
    EXPECT_EQ(current.Get(), nullptr);
}

TEST_F(ChannelSelectionTest, AReloadOfAChangedFileKeepsTheCurrentChannelByItsAddress)
{
    LoadChannels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    ASSERT_TRUE(model.SaveTree());
    current.Set(model.Index().FindChannelByTitle(QStringLiteral("B")));
    EXPECT_FALSE(current.ReloadIfChanged()) << "our own save is no outside change";

    // Another program drops A: every record is new, B is found again by its address.
    SubscriptionStore other {session.Settings()};
    // The second store reads the same saved tree through the shared settings but holds records of
    // its own, so A is looked up in its own index.
    ASSERT_TRUE(other.LoadTree(QString()));
    ASSERT_TRUE(other.DeleteChannel(other.Index().FindChannelByTitle(QStringLiteral("A"))));
    ASSERT_TRUE(other.SaveTree());

    ASSERT_TRUE(current.ReloadIfChanged());
    EXPECT_EQ(Titles(), (QStringList {QStringLiteral("B"), QStringLiteral("C")}));
    ASSERT_TRUE(current.Get());
    EXPECT_EQ(current.Get()->entry->xmlUrl, QStringLiteral("http://example.org/B"));
}

} // namespace
