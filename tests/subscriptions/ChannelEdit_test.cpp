// SPDX-License-Identifier: MIT
#include "subscriptions/ChannelEdit.h"

#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "platform/FileSystem.h"
#include "settings/CSettings.h"
#include "subscriptions/SubscriptionStore.h"

#include <QFile>

#include <gtest/gtest.h>

using platform::FileSystem;

namespace {

// Tests ChannelEdit::Apply, which gives a subscribed channel a new title, a new address or both,
// against a store on a temporary device. SetUp builds the same start for each test: the channels
// A_B and Show, a cached feed per channel, and a download of Show on two storages. A test then
// applies an edit to show and looks at the places the edit can reach: the entry, the store's
// index, the cache file, the download folders and the saved subscription file. An edit either
// takes effect in these together or leaves them as they were.
class ChannelEditTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        ASSERT_TRUE(store.LoadTree(QString()));
        // Show is added last, which the check on store.Channels().back() relies on. The cache text
        // carries the title the channel started with, so a moved file can be told from a newly
        // written one.
        for (const char* title : {"A_B", "Show"})
            ASSERT_TRUE(session.AddChannel(QString::fromLatin1(title), {}, QByteArray("cache of ") + title));
        // Downloads on two storages: both folders follow the title.
        temp.WriteFile(Download(session.Settings().GetMyDevicePath(), "Show"), "abc");
        temp.WriteFile(Download(session.Settings().GetInternalStoragePath(), "Show"), "abc");
        ASSERT_TRUE(store.SaveTree());
        show = store.Index().FindChannelByTitle(QStringLiteral("Show"));
        ASSERT_TRUE(show);
    }

    static QString Download(const QString& root, const char* folder)
    {
        return root + QLatin1Char('\\') + QString::fromLatin1(folder) + QStringLiteral("\\One.mp3");
    }
    QString Cache(const char* name)
    {
        return session.Settings().GetXmlPath() + QLatin1Char('\\') + QString::fromLatin1(name)
            + QStringLiteral(".xml");
    }
    QString Read(const QString& devicePath) const
    {
        return QString::fromLatin1(FileSystem::ReadAll(devicePath).value_or(QByteArray()));
    }

    // The order of these members matters: session is built on temp, and store is a reference into
    // session, so temp must be made first and destroyed last.
    TempDevice temp;
    TestSession session {temp};
    SubscriptionStore& store = session.Subscriptions();
    Channel* show = nullptr;
};

} // namespace

TEST_F(ChannelEditTest, ARenameTakesTheCacheAndEveryDownloadFolderAlongAndSavesOnce)
{
    // The empty address leaves the address alone. The spaces around the title are dropped before
    // it is stored or turned into a file name.
    const ChannelEditResult result
        = ChannelEdit::Apply(store, session.Settings(), show, QStringLiteral(" New Name "), QString());
    ASSERT_EQ(result.outcome, ChannelEditResult::Outcome::Changed)
        << ChannelEdit::Text(result, [](const QString& p) { return p; }).toStdString();
    EXPECT_EQ(show->entry->title, QStringLiteral("New Name"));
    EXPECT_EQ(show->fileName, QStringLiteral("New Name"));
    EXPECT_EQ(store.Index().FindChannelByTitle(QStringLiteral("New Name")), show);
    EXPECT_EQ(store.Index().FindChannelByFileName(QStringLiteral("Show")), nullptr);
    EXPECT_EQ(Read(Cache("New Name")), QStringLiteral("cache of Show"));
    EXPECT_FALSE(FileSystem::Exists(Cache("Show")));
    for (const QString& root :
        {session.Settings().GetMyDevicePath(), session.Settings().GetInternalStoragePath()}) {
        EXPECT_TRUE(FileSystem::IsFile(Download(root, "New Name")));
        EXPECT_FALSE(FileSystem::Exists(root + QStringLiteral("\\Show")));
    }
    EXPECT_FALSE(store.ChangedOnDisk());
}

TEST_F(ChannelEditTest, RefusalsChangeNothing)
{
    struct Case {
        // An empty title or url means that this half of the edit is not asked for.
        const char* title;
        const char* url;
        ChannelEditResult::Cause cause;
    };
    // "A:B" names the cached file of "A_B": two channels would share it.
    for (const Case& c : {Case {"A_B", "", ChannelEditResult::Cause::TitleTaken},
             Case {"A:B", "", ChannelEditResult::Cause::TitleTaken},
             Case {"", " HTTP://127.0.0.1/A_B", ChannelEditResult::Cause::UrlTaken},
             Case {"", "ftp://127.0.0.1/x", ChannelEditResult::Cause::BadUrl}}) {
        const ChannelEditResult result = ChannelEdit::Apply(
            store, session.Settings(), show, QString::fromLatin1(c.title), QString::fromLatin1(c.url));
        EXPECT_EQ(result.outcome, ChannelEditResult::Outcome::Refused) << c.title << c.url;
        EXPECT_EQ(result.cause, c.cause) << c.title << c.url;
    }
    // The clash is with a folder here, not with a channel: moving the downloads of Show would run
    // into the folder that is already there.
    temp.MakeFolder(session.Settings().GetMyDevicePath(QStringLiteral("Other")));
    const ChannelEditResult inTheWay
        = ChannelEdit::Apply(store, session.Settings(), show, QStringLiteral("Other"), QString());
    EXPECT_EQ(inTheWay.cause, ChannelEditResult::Cause::FolderInTheWay);
    EXPECT_EQ(inTheWay.path, session.Settings().GetMyDevicePath(QStringLiteral("Other")));
    EXPECT_EQ(show->entry->title, QStringLiteral("Show"));
    EXPECT_EQ(show->entry->xmlUrl, QStringLiteral("http://127.0.0.1/Show"));
    EXPECT_EQ(Read(Cache("Show")), QStringLiteral("cache of Show"));
    EXPECT_TRUE(FileSystem::IsFile(Download(session.Settings().GetInternalStoragePath(), "Show")));
}

TEST_F(ChannelEditTest, AFailedSavePutsTheTitleTheCacheAndTheFoldersBack)
{
    // Another writer changed the file since it was read: the save is refused.
    QFile file(temp.Host(session.Settings().GetSubscriptionFilePath()));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\n");
    file.close();
    const ChannelEditResult result
        = ChannelEdit::Apply(store, session.Settings(), show, QStringLiteral("Zed"), QString());
    EXPECT_EQ(result.outcome, ChannelEditResult::Outcome::Failed);
    EXPECT_EQ(result.cause, ChannelEditResult::Cause::NotSaved);
    EXPECT_FALSE(ChannelEdit::Text(result, [](const QString& p) { return p; }).isEmpty());
    EXPECT_EQ(show->entry->title, QStringLiteral("Show"));
    EXPECT_EQ(store.Index().FindChannelByTitle(QStringLiteral("Show")), show);
    // The same object is still at the end of the list: the undo restores the channel in place and
    // does not build a new one.
    EXPECT_EQ(store.Channels().back().get(), show);
    EXPECT_EQ(Read(Cache("Show")), QStringLiteral("cache of Show"));
    EXPECT_FALSE(FileSystem::Exists(Cache("Zed")));
    EXPECT_TRUE(FileSystem::IsFile(Download(session.Settings().GetMyDevicePath(), "Show")));
    EXPECT_FALSE(FileSystem::Exists(session.Settings().GetMyDevicePath(QStringLiteral("Zed"))));
}

TEST_F(ChannelEditTest, ANewAddressKeepsTheTitleAndTheCachedFeed)
{
    // The null title keeps Show. The address is trimmed and its scheme put in lower case before it
    // goes into the index, which is why the lookup below finds it in its plain form.
    const ChannelEditResult result = ChannelEdit::Apply(
        store, session.Settings(), show, QString(), QStringLiteral("  HTTP://127.0.0.1/moved  "));
    ASSERT_EQ(result.outcome, ChannelEditResult::Outcome::Changed);
    EXPECT_EQ(store.Index().FindChannelByUrl(QStringLiteral("http://127.0.0.1/moved")), show);
    EXPECT_EQ(store.Index().FindChannelByUrl(QStringLiteral("http://127.0.0.1/Show")), nullptr);
    EXPECT_EQ(show->entry->title, QStringLiteral("Show"));
    EXPECT_EQ(Read(Cache("Show")), QStringLiteral("cache of Show"));
    // Giving the title the channel already has counts as no change, not as a title taken by
    // another channel.
    EXPECT_EQ(ChannelEdit::Apply(store, session.Settings(), show, QStringLiteral("Show"), QString()).outcome,
        ChannelEditResult::Outcome::Unchanged);
}
