// SPDX-License-Identifier: MIT
// A registry-shaped settings store: three hives, key paths, DWORD and string
// values. It lives in one file of the device and is saved atomically after
// every change. Key paths and value names compare without regard to case.
#pragma once

#include "platform/AtomicFile.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace platform {

enum class Hive { CurrentUser, LocalMachine, ClassesRoot };

class Registry {
public:
    /// Empty and saving nowhere until LoadFrom names its file.
    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    /// Loads the store from a host file; a missing or unreadable file gives
    /// the first-start defaults, which are written out at once. A file that
    /// does not read back whole is first copied aside and reported
    /// (LoadNotice); its previous generation ("<name>.bak") stands in when it
    /// reads, else the defaults do.
    void LoadFrom(const QString& hostFile);
    /// What the last load found wrong with the store, for the user; empty
    /// when it read whole.
    QString LoadNotice() const;
    QString FilePath() const;

    bool CreateKey(Hive hive, const QString& key);
    bool KeyExists(Hive hive, const QString& key) const;

    /// An empty value name is the key's default value.
    std::optional<std::uint32_t> GetDword(Hive hive, const QString& key, const QString& name) const;
    std::optional<QString> GetString(Hive hive, const QString& key, const QString& name) const;
    QStringList ValueNames(Hive hive, const QString& key) const;
    /// Names of the keys right below a key (an empty key: the hive's top
    /// level), as first written, in name order without regard to case.
    QStringList SubKeys(Hive hive, const QString& key) const;

    /// Create the key when missing and store the value; false when the store
    /// could not be written (the value is kept in memory all the same).
    bool SetDword(Hive hive, const QString& key, const QString& name, std::uint32_t value);
    bool SetString(Hive hive, const QString& key, const QString& name, const QString& value);
    bool DeleteValue(Hive hive, const QString& key, const QString& name);

    /// Holds back the save of every change made while it lives, then saves
    /// the store once, so values that belong together reach the file all at
    /// once or not at all. Batches nest: the outermost one saves. Meanwhile
    /// the setters report success (the values are in memory) and the file is
    /// not read again, so no outside change drops what the batch set.
    class Batch {
    public:
        explicit Batch(Registry& registry);
        /// Saves when Commit was not called.
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        /// Ends the batch; false when its save could not be written.
        bool Commit();

    private:
        Registry& m_registry;
        bool m_open = true;
    };

    /// For tests that simulate a crash: the next save stops after writing
    /// this many bytes of the temporary file, as a killed process would.
    void FailNextSaveAfterBytesForTest(qint64 bytes);

private:
    struct Value {
        QString name; // as first written
        QVariant data; // quint32 or QString
    };
    struct Key {
        QString path; // as first written
        QMap<QString, Value> values; // lower-case name -> value
    };
    using HiveMap = QMap<QString, Key>; // lower-case path -> key

    static QString KeyId(const QString& key);
    HiveMap& HiveOf(Hive hive);
    const HiveMap& HiveOf(Hive hive) const;
    bool SetValue(Hive hive, const QString& key, const QString& name, const QVariant& data);
    void ApplyDefaults();
    bool SaveLocked();
    static bool Parse(const QByteArray& bytes, HiveMap (&into)[3]);
    /// Reads the file again when another process or the user changed it
    /// since this process last read or wrote it, so that no outside change is
    /// lost by the next save and none goes unseen by the next read.
    void RefreshLocked() const;

    mutable QMutex m_mutex;
    QString m_file;
    // Refreshed from the file by readers too, hence mutable.
    mutable HiveMap m_hives[3];
    mutable FileStamp m_stamp;
    QString m_notice;
    bool m_saveBlocked = false;
    qint64 m_failAfterBytes = -1;
    int m_batchDepth = 0;
    bool m_batchChanged = false; ///< a save was held back by the open batch
};

} // namespace platform
