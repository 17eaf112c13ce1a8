// SPDX-License-Identifier: MIT
#include "helpers/TempDevice.h"
#include "platform/Registry.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

using platform::Hive;
using platform::Registry;

TEST(RegistryStore, FirstStartHasTheDeviceDefaults)
{
    TempDevice device;
    const Registry& reg = Registry::Instance();
    EXPECT_EQ(reg.GetString(Hive::LocalMachine, QStringLiteral("\\System\\State\\Quorvex\\SDCARD"),
                  QStringLiteral("InStorageFolder")),
        QStringLiteral("My Storage"));
    EXPECT_EQ(reg.GetString(Hive::LocalMachine, QStringLiteral("System\\State\\Quorvex\\SDCARD"),
                  QStringLiteral("ExStorageFolder")),
        QStringLiteral("Storage Card"));
    EXPECT_EQ(reg.GetDword(Hive::LocalMachine, QStringLiteral("\\System\\State\\Connections\\Desktop"),
                  QStringLiteral("Count")),
        0u);
    EXPECT_TRUE(reg.GetString(Hive::LocalMachine, QStringLiteral("Security\\Internet Explorer\\User Agent"),
                       QStringLiteral("CustomBase"))
                    .value_or(QString())
                    .startsWith(QLatin1String("Podcasts/")));
    const auto cls = reg.GetString(Hive::ClassesRoot, QStringLiteral(".mp3"), QString());
    ASSERT_TRUE(cls.has_value());
    EXPECT_FALSE(reg.GetString(Hive::ClassesRoot, *cls + QStringLiteral("\\Shell\\Open\\Command"), QString())
                     .value_or(QString())
                     .isEmpty());
    EXPECT_TRUE(QFile::exists(device.Host(QStringLiteral("\\Windows\\registry.json"))));
}

TEST(RegistryStore, ValuesPersistAndCompareWithoutCase)
{
    TempDevice device;
    Registry& reg = Registry::Instance();
    ASSERT_TRUE(
        reg.SetDword(Hive::CurrentUser, QStringLiteral("Software\\A\\B"), QStringLiteral("Count"), 42));
    ASSERT_TRUE(reg.SetString(Hive::CurrentUser, QStringLiteral("Software\\A\\B"), QStringLiteral("Name"),
        QStringLiteral("x\u00e9")));
    EXPECT_EQ(
        reg.GetDword(Hive::CurrentUser, QStringLiteral("software\\a\\b\\"), QStringLiteral("COUNT")), 42u);
    EXPECT_FALSE(reg.GetString(Hive::CurrentUser, QStringLiteral("Software\\A\\B"), QStringLiteral("Count")));
    EXPECT_FALSE(reg.GetDword(Hive::LocalMachine, QStringLiteral("Software\\A\\B"), QStringLiteral("Count")));

    reg.LoadFrom(reg.FilePath()); // as the next start would
    EXPECT_EQ(
        reg.GetDword(Hive::CurrentUser, QStringLiteral("Software\\A\\B"), QStringLiteral("Count")), 42u);
    EXPECT_EQ(reg.GetString(Hive::CurrentUser, QStringLiteral("Software\\A\\B"), QStringLiteral("Name")),
        QStringLiteral("x\u00e9"));
    EXPECT_EQ(reg.ValueNames(Hive::CurrentUser, QStringLiteral("Software\\A\\B")).size(), 2);
    EXPECT_TRUE(
        reg.DeleteValue(Hive::CurrentUser, QStringLiteral("Software\\A\\B"), QStringLiteral("count")));
    EXPECT_FALSE(reg.GetDword(Hive::CurrentUser, QStringLiteral("Software\\A\\B"), QStringLiteral("Count")));
}

TEST(RegistryStore, AnInterruptedSaveLeavesThePreviousStoreWhole)
{
    TempDevice device;
    Registry& reg = Registry::Instance();
    ASSERT_TRUE(reg.SetDword(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("V"), 1));
    reg.FailNextSaveAfterBytesForTest(40);
    EXPECT_FALSE(reg.SetDword(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("V"), 2));
    reg.LoadFrom(reg.FilePath());
    EXPECT_EQ(reg.GetDword(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("V")), 1u);
}

TEST(RegistryStore, ConcurrentWritersLoseNothing)
{
    TempDevice device;
    Registry& reg = Registry::Instance();
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        threads.append(QThread::create([&reg, t] {
            for (int i = 0; i < 25; ++i)
                reg.SetDword(Hive::CurrentUser, QStringLiteral("T%1").arg(t), QStringLiteral("v%1").arg(i),
                    std::uint32_t(i));
        }));
        threads.last()->start();
    }
    for (QThread* th : threads) {
        th->wait();
        delete th;
    }
    reg.LoadFrom(reg.FilePath());
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(reg.ValueNames(Hive::CurrentUser, QStringLiteral("T%1").arg(t)).size(), 25);
}

TEST(RegistryStore, SubKeysNameTheChildrenOnceAsFirstWritten)
{
    TempDevice device;
    Registry& reg = Registry::Instance();
    reg.SetString(
        Hive::CurrentUser, QStringLiteral("Software\\Top\\Alpha"), QStringLiteral("v"), QStringLiteral("1"));
    reg.SetString(
        Hive::CurrentUser, QStringLiteral("software\\top\\alpha\\Deep"), QString(), QStringLiteral("2"));
    // A key below another names its parent even when the parent holds nothing.
    reg.SetString(
        Hive::CurrentUser, QStringLiteral("Software\\Top\\beta\\Deeper\\Deepest"), QString(), QString());
    reg.CreateKey(Hive::CurrentUser, QStringLiteral("Software\\Topmost"));
    EXPECT_EQ(reg.SubKeys(Hive::CurrentUser, QStringLiteral("\\software\\TOP\\")),
        (QStringList {QStringLiteral("Alpha"), QStringLiteral("beta")}));
    EXPECT_EQ(reg.SubKeys(Hive::CurrentUser, QStringLiteral("Software\\Top\\Alpha\\Deep")), QStringList());
    EXPECT_EQ(reg.SubKeys(Hive::CurrentUser, QStringLiteral("Software")),
        (QStringList {QStringLiteral("Top"), QStringLiteral("Topmost")}));
    EXPECT_TRUE(reg.SubKeys(Hive::ClassesRoot, QString()).contains(QStringLiteral(".mp3")));
    EXPECT_TRUE(reg.SubKeys(Hive::LocalMachine, QStringLiteral("Nothing\\Here")).isEmpty());
}
