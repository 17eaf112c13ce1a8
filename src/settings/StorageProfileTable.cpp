// SPDX-License-Identifier: MIT
#include "settings/StorageProfileTable.h"

#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/Trace.h"

using platform::Trace;

namespace {
// Turns the folder names in the device registry into a table of the storages present now, keyed by
// profile name. Build enters main memory, then AddStorage adds the internal storage and the card
// if each is mounted. ProfileRoot and ProfileExists build a fresh table per call, while NamedRoot
// and StorageRoots skip the presence test and also give roots of storages not mounted.
const QString kStorageKey = QStringLiteral("\\System\\State\\Quorvex\\SDCARD");
constexpr int kMaxPath = 260;
} // namespace

StorageProfileTable::StorageProfileTable(const platform::Registry& registry)
    : m_registry(registry)
{
}

void StorageProfileTable::Build()
{
    // Emptied first so that a rebuilt table drops a storage that has gone. Pointers handed out by
    // Find end here.
    m_profiles.clear();
    m_profiles.insert(kMainMemory, StorageProfile {QStringLiteral("\\"), kMainMemory, 0});
    AddStorage(QStringLiteral("InStorageFolder"), kInternal, 1);
    AddStorage(QStringLiteral("ExStorageFolder"), kCard, 2);
}

void StorageProfileTable::AddStorage(const QString& valueName, const QString& profileName, int kind)
{
    const auto folder = m_registry.GetString(platform::Hive::LocalMachine, kStorageKey, valueName);
    if (!folder) {
        Trace::Write(QStringLiteral("[TOBRIN] Could not read >>%1<< value\r\n").arg(valueName));
        return;
    }
    // Cuts the name to 259 characters.
    const QString name = folder->left(kMaxPath - 1);
    // The name is used as it is: a leading backslash gives a root with two.
    const QString root = QStringLiteral("\\") + name;
    // The user's home is shown for picking files, never used as a storage;
    // a card's mount point with nothing mounted on it is no card.
    if (platform::Device::IsStoragePresent(root) && !platform::Device::IsInHomeFolder(root)) {
        m_profiles.insert(profileName, StorageProfile {root, name, kind});
        Trace::Write(QStringLiteral("[TOBRIN] \"%1\" is added in storage manager as '%2' profile\r\n")
                         .arg(root, profileName));
    } else {
        Trace::Write(QStringLiteral("[TOBRIN] \"%1\" is not mounted\r\n").arg(root));
    }
}

const StorageProfile* StorageProfileTable::Find(const QString& name) const
{
    const auto it = m_profiles.constFind(name);
    // The pointer belongs to the table and must not outlive it; ProfileRoot copies the root out
    // before its local table goes.
    return it == m_profiles.constEnd() ? nullptr : &*it;
}

QString StorageProfileTable::ProfileRoot(const platform::Registry& registry, const QString& name)
{
    StorageProfileTable table(registry);
    table.Build();
    // Main memory is entered on every build, so a count of 1 means neither storage is mounted.
    if (table.Count() < 2)
        return QString();
    const StorageProfile* profile = table.Find(name);
    // The backslash and a 259-character name make 260, so the root is cut once more, to 259.
    return profile ? profile->root.left(kMaxPath - 1) : QString();
}

bool StorageProfileTable::ProfileExists(const platform::Registry& registry, const QString& name)
{
    return !ProfileRoot(registry, name).isEmpty();
}

QStringList StorageProfileTable::StorageRoots(const platform::Registry& registry)
{
    QStringList roots;
    // The internal storage comes before the card, and one without a registry value is skipped.
    for (const QString& name : {kInternal, kCard}) {
        const QString root = NamedRoot(registry, name);
        if (!root.isEmpty())
            roots.append(root);
    }
    return roots;
}

QString StorageProfileTable::NamedRoot(const platform::Registry& registry, const QString& name)
{
    const QString value = name == kInternal ? QStringLiteral("InStorageFolder")
        : name == kCard                     ? QStringLiteral("ExStorageFolder")
                                            : QString();
    // Any other profile, main memory included, has no registry value and gives an empty root.
    if (value.isEmpty())
        return QString();
    const auto folder = registry.GetString(platform::Hive::LocalMachine, kStorageKey, value);
    // Built as in AddStorage, but without asking whether it is mounted, so StorageFolderChoice can
    // name the folder before anything is mapped there.
    return folder ? QStringLiteral("\\") + folder->left(kMaxPath - 1) : QString();
}
