// SPDX-License-Identifier: MIT
#include "settings/StorageFolderChoice.h"

#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "settings/StorageProfileTable.h"

#include <QDir>
#include <QFileInfo>

using platform::Device;
using platform::Hive;
using platform::Registry;

namespace {

// Points the internal storage's device folder at a host folder and keeps the former one reachable
// under a numbered name. Choose vets the path, makes the folder, settles which numbered names
// remain, and writes each mapping to the registry before applying it to the running Device.
// EarlierRoots later finds the numbered names in the same registry key, so both must build them
// through EarlierPrefix.
const QString kMountsKey = QStringLiteral("Platform\\Mounts");
const QString kPlainFoldersKey = QStringLiteral("Platform\\PlainFolders");

/// The internal storage's top-level device folder ("My Storage").
QString StorageFolderName(const Registry& registry)
{
    // NamedRoot puts a backslash before a name that may have its own, so all leading ones go. A
    // further backslash means the folder is not top-level: "\A\B" gives an empty name, which the
    // callers take as no storage.
    QString root = StorageProfileTable::NamedRoot(registry, StorageProfileTable::kInternal);
    while (root.startsWith(QLatin1Char('\\')))
        root.remove(0, 1);
    return root.contains(QLatin1Char('\\')) ? QString() : root;
}

bool Within(const QString& path, const QString& folder)
{
    // The added slash keeps "/home/Music2" from counting as inside "/home/Music".
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

QString EarlierPrefix(const QString& name) { return name + QStringLiteral(" ("); }

bool Map(Registry& registry, const QString& name, const QString& host)
{
    return registry.SetString(Hive::LocalMachine, kMountsKey, name, host)
        && registry.SetDword(Hive::LocalMachine, kPlainFoldersKey, name, 1);
}

} // namespace

QString StorageFolderChoice::HostFolder(const QString& text)
{
    QString path = text.trimmed();
    // For "~/Music", mid(1) leaves "/Music" to append to the home path. A form such as "~name" is
    // not expanded and stays a relative path.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

StorageFolderChoice::Result StorageFolderChoice::Choose(Registry& registry, const QString& hostFolder)
{
    const QString name = StorageFolderName(registry);
    if (name.isEmpty())
        return Result::NoStorage;
    const QString host = HostFolder(hostFolder);
    // Mapped into the device root, a folder would reach itself through itself.
    // Checked before anything is made, and again once links are resolved.
    const QString root = QDir::cleanPath(QFileInfo(Device::Root()).canonicalFilePath());
    if (root.isEmpty() || Within(host, root) || Within(root, host))
        return Result::InsideDevice;
    if (host.isEmpty() || !QDir().mkpath(host) || !QFileInfo(host).isDir())
        return Result::NotAFolder;
    // Links resolve only once the folder exists, so this follows mkpath. A link that leads into
    // the device root passes the first test and is caught here.
    const QString real = QDir::cleanPath(QFileInfo(host).canonicalFilePath());
    if (Within(real, root) || Within(root, real))
        return Result::InsideDevice;

    const QString before = QDir::cleanPath(Device::ToHostPath(QLatin1Char('\\') + name));
    // Choosing the current folder again ends here with nothing written.
    if (QDir::cleanPath(QFileInfo(before).canonicalFilePath()) == real)
        return Result::Mapped;
    // A folder chosen again is the storage once more, not an earlier one too.
    const QString prefix = EarlierPrefix(name);
    int next = 1;
    // A former folder without a Podcasts subfolder holds no downloads to find, so it gets no
    // number.
    bool keepBefore = QFileInfo(before + QStringLiteral("/Podcasts")).isDir();
    for (const QString& value : registry.ValueNames(Hive::LocalMachine, kMountsKey)) {
        if (!value.startsWith(prefix))
            continue;
        const QString earlier = registry.GetString(Hive::LocalMachine, kMountsKey, value).value_or(QString());
        if (QDir::cleanPath(QFileInfo(earlier).canonicalFilePath()) == real) {
            registry.DeleteValue(Hive::LocalMachine, kMountsKey, value);
            registry.DeleteValue(Hive::LocalMachine, kPlainFoldersKey, value);
            Device::UnmapFolder(value);
        } else if (earlier == before) {
            keepBefore = false; // already kept under its number
        }
        // "My Storage (3)" leaves "3)", then 3, so next becomes 4. Gaps are not refilled.
        next = std::max(next, value.mid(prefix.size()).chopped(1).toInt() + 1);
    }
    // The old folder is saved under its number before the main name moves; if that fails, the main
    // name still leads to it.
    if (keepBefore) {
        const QString earlierName = prefix + QString::number(next) + QLatin1Char(')');
        if (!Map(registry, earlierName, before))
            return Result::NotSaved;
        Device::MapFolder(earlierName, before, Device::Mapping::PlainFolder);
    }
    if (!Map(registry, name, host))
        return Result::NotSaved;
    Device::MapFolder(name, host, Device::Mapping::PlainFolder);
    return Result::Mapped;
}

QStringList StorageFolderChoice::EarlierRoots(const Registry& registry)
{
    QStringList roots;
    const QString name = StorageFolderName(registry);
    if (name.isEmpty())
        return roots;
    for (const QString& value : registry.ValueNames(Hive::LocalMachine, kMountsKey)) {
        if (!value.startsWith(EarlierPrefix(name)))
            continue;
        const QString root = QLatin1Char('\\') + value + QStringLiteral("\\Podcasts");
        // A mapping whose folder is gone at the moment is left out but stays in the registry.
        if (platform::FileSystem::IsFolder(root))
            roots.append(root);
    }
    return roots;
}
