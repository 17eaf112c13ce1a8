// SPDX-License-Identifier: MIT
// The device's storage profiles: main memory, the internal storage ("INAND")
// and the storage card ("SDMemory"), read afresh from the device registry for
// every question so that a card that comes or goes is seen at once.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace platform {
class Registry;
}

struct StorageProfile {
    QString root; ///< "\" + the folder name from the registry; "\" for main memory
    QString displayName; ///< the folder name as the registry gives it
    int kind = 0; ///< 0 main memory, 1 internal storage, 2 storage card
};

class StorageProfileTable {
public:
    static inline const QString kMainMemory = QStringLiteral("Main Memory");
    static inline const QString kInternal = QStringLiteral("INAND");
    static inline const QString kCard = QStringLiteral("SDMemory");

    /// The storages this registry names.
    explicit StorageProfileTable(const platform::Registry& registry);

    /// Main memory, then each storage the registry names whose folder exists.
    void Build();
    const StorageProfile* Find(const QString& name) const;
    int Count() const { return int(m_profiles.size()); }

    /// The root of a mounted profile, or empty; builds and discards a table.
    static QString ProfileRoot(const platform::Registry& registry, const QString& name);
    static bool ProfileExists(const platform::Registry& registry, const QString& name);
    /// The roots the registry names for the internal storage and the card,
    /// mounted or not: the folders whose coming and going is watched.
    static QStringList StorageRoots(const platform::Registry& registry);
    /// The root the registry names for kInternal or kCard, mounted or not;
    /// empty when the registry names none.
    static QString NamedRoot(const platform::Registry& registry, const QString& name);

private:
    void AddStorage(const QString& valueName, const QString& profileName, int kind);

    const platform::Registry& m_registry;
    QMap<QString, StorageProfile> m_profiles;
};
