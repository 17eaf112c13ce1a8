// SPDX-License-Identifier: MIT
#include "platform/Registry.h"

#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace platform {

namespace {

// Keeps keys and named values in three hives, held in memory and mirrored in one JSON file.
// LoadFrom fills them from the file, or from its previous copy or the defaults. Getters and
// setters take the mutex, call RefreshLocked to pick up outside changes, then work on maps keyed
// by lower-case path and name; the spelling as written is kept for the file. A setter that changes
// something ends in SaveLocked, which writes the whole store, unless an open Batch postpones that
// to the outermost commit. Methods ending in Locked expect the caller to hold the mutex.
const char* const kHiveNames[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT"};

// The media types the shell opens with the desktop's opener.
const char* const kAudioExtensions[] = {"wav", "mp3", "amr", "aac", "mid", "midi", "m4a", "wma", "aif",
    "aiff", "aifc", "au", "rmf", "xmf", "mxmf", "imy"};
const char* const kVideoExtensions[] = {"3gp", "3gpp", "mp4", "avi", "wmv", "asf", "m4v", "mov"};

} // namespace

// Brings a key path to one form, so "/Software/App/" and "Software\App" name the same key. Letter
// case is kept; callers lower it themselves for the map lookup. Doubled separators inside the path
// stay.
QString Registry::KeyId(const QString& key)
{
    QString path = key;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

// The hive's number is the index into m_hives. Parse and SaveLocked pair the same index with
// kHiveNames, so the enum and that list must keep one order.
Registry::HiveMap& Registry::HiveOf(Hive hive) { return m_hives[static_cast<int>(hive)]; }

const Registry::HiveMap& Registry::HiveOf(Hive hive) const { return m_hives[static_cast<int>(hive)]; }

// Returns false before touching the target when the bytes are not a JSON object. A hive that the
// object lacks comes out empty and is no error.
bool Registry::Parse(const QByteArray& bytes, HiveMap (&into)[3])
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    for (int h = 0; h < 3; ++h) {
        into[h].clear();
        const QJsonObject keys = root.value(QLatin1String(kHiveNames[h])).toObject();
        for (auto k = keys.begin(); k != keys.end(); ++k) {
            Key key;
            key.path = KeyId(k.key());
            const QJsonObject values = k.value().toObject();
            for (auto v = values.begin(); v != values.end(); ++v) {
                const QJsonObject entry = v.value().toObject();
                Value value;
                value.name = v.key();
                // Anything not marked dword is read as a string. JSON numbers are doubles, which
                // hold each 32-bit value exactly.
                if (entry.value(QLatin1String("type")).toString() == QLatin1String("dword"))
                    value.data = QVariant::fromValue<quint32>(
                        static_cast<quint32>(entry.value(QLatin1String("data")).toDouble()));
                else
                    value.data = entry.value(QLatin1String("data")).toString();
                key.values.insert(value.name.toLower(), value);
            }
            into[h].insert(key.path.toLower(), key);
        }
    }
    return true;
}

void Registry::LoadFrom(const QString& hostFile)
{
    QMutexLocker lock(&m_mutex);
    // The store's folder holds the device's own files (the store, the
    // playlist): what a killed save left there goes at every start.
    if (!hostFile.isEmpty())
        AtomicFile::RemoveStaleTemporaries(QFileInfo(hostFile).absolutePath());
    m_file = hostFile;
    m_notice.clear();
    m_saveBlocked = false;
    for (auto& h : m_hives)
        h.clear();

    QFile file(hostFile);
    // A store that cannot be opened, as on a first start, begins with the defaults, which are
    // written out at once.
    if (!file.open(QIODevice::ReadOnly)) {
        ApplyDefaults();
        SaveLocked();
        return;
    }
    const QByteArray bytes = file.readAll();
    // RefreshLocked compares against this stamp to notice a file that changed after this read.
    m_stamp = FileStamp::Of(hostFile);
    if (Parse(bytes, m_hives))
        return;
    // A store that does not read back whole is kept aside before anything
    // can be written over it; the previous generation stands in when it reads.
    for (auto& h : m_hives)
        h.clear();
    const QString aside = AtomicFile::KeepDamagedCopy(hostFile);
    QFile previous(hostFile + QStringLiteral(".bak"));
    const bool restored = previous.open(QIODevice::ReadOnly) && Parse(previous.readAll(), m_hives);
    if (!restored) {
        for (auto& h : m_hives)
            h.clear();
        ApplyDefaults();
    }
    if (aside.isEmpty()) {
        // Nowhere to keep it: the damaged file stays as it is, and this run
        // saves nothing over it.
        m_saveBlocked = true;
        m_notice
            = QStringLiteral("The settings store %1 is damaged and could not be copied aside; it is left as "
                             "it is and no setting is saved in this run.")
                  .arg(hostFile);
        return;
    }
    m_notice = restored
        ? QStringLiteral("The settings store was damaged and was kept as %1; the settings were read from its "
                         "previous copy.")
              .arg(aside)
        : QStringLiteral("The settings store was damaged and was kept as %1; the settings start from their "
                         "defaults.")
              .arg(aside);
    // Writes the restored or default values over the damaged file, which is possible now that a
    // copy of it is kept.
    SaveLocked();
}

// Rereads the file when its stamp differs from the last one seen. It is skipped during a batch,
// because the batch's changes exist just in memory and a reread would drop them. It replaces the
// maps, so references and iterators into the hives must be taken after this call.
void Registry::RefreshLocked() const
{
    if (m_file.isEmpty() || m_saveBlocked || m_batchDepth > 0)
        return;
    const FileStamp now = FileStamp::Of(m_file);
    // A store that has been deleted does not empty the hives; the values in memory stay in use.
    if (now == m_stamp || !now.exists)
        return;
    // Another process or the user changed the store: their values win over
    // what this process read before, except where it writes afresh.
    QFile file(m_file);
    // Parsed into separate maps so that a half-written or damaged file leaves the current values
    // alone. The stamp is then left unchanged too, and the next access tries again.
    HiveMap fresh[3];
    if (!file.open(QIODevice::ReadOnly) || !Parse(file.readAll(), fresh))
        return;
    for (int h = 0; h < 3; ++h)
        m_hives[h] = std::move(fresh[h]);
    m_stamp = now;
}

QString Registry::LoadNotice() const
{
    QMutexLocker lock(&m_mutex);
    return m_notice;
}

QString Registry::FilePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_file;
}

// Fills in values in memory without clearing or saving; LoadFrom empties the hives before and
// saves afterwards where it may.
void Registry::ApplyDefaults()
{
    auto setString = [this](Hive hive, const QString& key, const QString& name, const QString& value) {
        // Indexing creates a missing key, and an empty path marks it as new. The first spelling of
        // the path is the one that is kept.
        Key& k = HiveOf(hive)[KeyId(key).toLower()];
        if (k.path.isEmpty())
            k.path = KeyId(key);
        k.values.insert(name.toLower(), Value {name, value});
    };
    auto setDword = [this](Hive hive, const QString& key, const QString& name, quint32 value) {
        Key& k = HiveOf(hive)[KeyId(key).toLower()];
        if (k.path.isEmpty())
            k.path = KeyId(key);
        k.values.insert(name.toLower(), Value {name, QVariant::fromValue<quint32>(value)});
    };

    // The storage folders: internal storage and the storage card.
    setString(Hive::LocalMachine, QStringLiteral("System\\State\\Quorvex\\SDCARD"),
        QStringLiteral("InStorageFolder"), QStringLiteral("My Storage"));
    setString(Hive::LocalMachine, QStringLiteral("System\\State\\Quorvex\\SDCARD"),
        QStringLiteral("ExStorageFolder"), QStringLiteral("Storage Card"));
    setString(Hive::LocalMachine, QStringLiteral("Security\\Internet Explorer\\User Agent"),
        QStringLiteral("CustomBase"), QStringLiteral("Podcasts/" PODCASTS_VERSION));
    setDword(Hive::LocalMachine, QStringLiteral("System\\State\\Connections\\Desktop"),
        QStringLiteral("Count"), 0);
    setDword(Hive::CurrentUser, QStringLiteral("ControlPanel\\VibeTonz"), QStringLiteral("TouchVibeOn"), 1);
    setDword(
        Hive::CurrentUser, QStringLiteral("ControlPanel\\VibeTonz"), QStringLiteral("TouchVibeStrength"), 2);

    // The perceived type tells the shell which files may go to the player.
    auto associate = [&](const char* ext, const QString& kind, const QString& perceived) {
        // For "mp3" this gives the class "mp3file": ".mp3" has it as its unnamed value and "audio"
        // as PerceivedType, and "mp3file\Shell\Open\Command" holds the command. The %1 in the
        // command is stored literally.
        const QString cls = QLatin1String(ext) + QStringLiteral("file");
        setString(Hive::ClassesRoot, QLatin1Char('.') + QLatin1String(ext), QString(), cls);
        setString(Hive::ClassesRoot, QLatin1Char('.') + QLatin1String(ext), QStringLiteral("PerceivedType"),
            perceived);
        setString(Hive::ClassesRoot, cls, QString(), kind);
        setString(Hive::ClassesRoot, cls + QStringLiteral("\\Shell\\Open\\Command"), QString(),
            QStringLiteral("xdg-open \"%1\""));
    };
    for (const char* ext : kAudioExtensions)
        associate(ext, QStringLiteral("Audio file"), QStringLiteral("audio"));
    for (const char* ext : kVideoExtensions)
        associate(ext, QStringLiteral("Video file"), QStringLiteral("video"));
    // Its perceived type is neither audio nor video, so the association does not make it a media
    // file.
    associate("asx", QStringLiteral("Playlist"), QStringLiteral("playlist"));
    // Every other audio, video and playlist file: the system's MIME types
    // say which they are.
    for (const char* perceived : {"audio", "video", "playlist"})
        setString(Hive::ClassesRoot,
            QStringLiteral("SystemFileAssociations\\%1\\Shell\\Open\\Command").arg(QLatin1String(perceived)),
            QString(), QStringLiteral("xdg-open \"%1\""));
}

// Writes all three hives, not just the change. A false result does not undo the change in memory:
// it stays readable there until a refresh replaces it.
bool Registry::SaveLocked()
{
    if (m_file.isEmpty())
        return false;
    // Inside a batch true means that the change is noted, not that it is on disk; Commit reports
    // the real result.
    if (m_batchDepth > 0) {
        m_batchChanged = true;
        return true;
    }
    QJsonObject root;
    for (int h = 0; h < 3; ++h) {
        QJsonObject keys;
        for (const Key& key : m_hives[h]) {
            QJsonObject values;
            for (const Value& v : key.values) {
                QJsonObject entry;
                // The variant's type picks the tag. Just an unsigned int becomes a dword; an int
                // 5, for instance, would be saved as the string "5" and then no longer be found by
                // GetDword.
                if (v.data.typeId() == QMetaType::UInt) {
                    entry.insert(QLatin1String("type"), QLatin1String("dword"));
                    entry.insert(QLatin1String("data"), static_cast<double>(v.data.toUInt()));
                } else {
                    entry.insert(QLatin1String("type"), QLatin1String("sz"));
                    entry.insert(QLatin1String("data"), v.data.toString());
                }
                values.insert(v.name, entry);
            }
            keys.insert(key.path, values);
        }
        root.insert(QLatin1String(kHiveNames[h]), keys);
    }
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    // Through a temporary file, so that a crash in the middle of a save
    // leaves the previous store whole.
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    // Taken and reset before the write, so the test's failure point affects one save at most.
    const qint64 crashAfter = m_failAfterBytes;
    m_failAfterBytes = -1;
    if (m_saveBlocked)
        return false;
    if (!AtomicFile::Write(m_file, bytes, crashAfter, AtomicFile::Previous::Keep))
        return false;
    // Without the new stamp the next access would take this process's own write for an outside
    // change and read the file again.
    m_stamp = FileStamp::Of(m_file);
    return true;
}

// An existing key counts as success and causes no save. Missing ancestors are not created; SubKeys
// derives them from the deeper path.
bool Registry::CreateKey(Hive hive, const QString& key)
{
    QMutexLocker lock(&m_mutex);
    RefreshLocked();
    const QString id = KeyId(key);
    HiveMap& map = HiveOf(hive);
    if (map.contains(id.toLower()))
        return true;
    map.insert(id.toLower(), Key {id, {}});
    return SaveLocked();
}

// Finds keys stored under exactly this path. With just "a\b" stored, "a" does not exist here
// although SubKeys lists it.
bool Registry::KeyExists(Hive hive, const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    RefreshLocked();
    return HiveOf(hive).contains(KeyId(key).toLower());
}

std::optional<std::uint32_t> Registry::GetDword(Hive hive, const QString& key, const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    RefreshLocked();
    const auto k = HiveOf(hive).constFind(KeyId(key).toLower());
    if (k == HiveOf(hive).constEnd())
        return std::nullopt;
    const auto v = k->values.constFind(name.toLower());
    // No conversion is made: a string value such as "5" yields nullopt, the same as a missing one.
    if (v == k->values.constEnd() || v->data.typeId() != QMetaType::UInt)
        return std::nullopt;
    return v->data.toUInt();
}

std::optional<QString> Registry::GetString(Hive hive, const QString& key, const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    RefreshLocked();
    const auto k = HiveOf(hive).constFind(KeyId(key).toLower());
    if (k == HiveOf(hive).constEnd())
        return std::nullopt;
    const auto v = k->values.constFind(name.toLower());
    // A dword yields nullopt here, while a stored empty string is returned as an empty string, so
    // callers can tell it from a missing value.
    if (v == k->values.constEnd() || v->data.typeId() != QMetaType::QString)
        return std::nullopt;
    return v->data.toString();
}

QStringList Registry::ValueNames(Hive hive, const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    RefreshLocked();
    QStringList names;
    const auto k = HiveOf(hive).constFind(KeyId(key).toLower());
    if (k != HiveOf(hive).constEnd()) {
        for (const Value& v : k->values)
            names.append(v.name);
    }
    return names;
}

// Lists the direct children by taking the first path part after the prefix. With "A\B\C" and
// "a\b\D" stored, asking for "A" gives a single "B" or "b", whichever spelling is met first. The
// result is sorted by lower-case name.
QStringList Registry::SubKeys(Hive hive, const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    RefreshLocked();
    const QString id = KeyId(key);
    // The trailing backslash keeps "ab\c" from counting as a child of "a". An empty key gives an
    // empty prefix, which matches each path and so lists the hive's top level.
    const QString prefix = id.isEmpty() ? QString() : id.toLower() + QLatin1Char('\\');
    QMap<QString, QString> children; // lower-case name -> name as written
    for (const Key& k : HiveOf(hive)) {
        if (!k.path.toLower().startsWith(prefix))
            continue;
        // A deeper key names its ancestors too, even where they hold no value.
        const QString child = k.path.mid(prefix.size()).section(QLatin1Char('\\'), 0, 0);
        if (!child.isEmpty() && !children.contains(child.toLower()))
            children.insert(child.toLower(), child);
    }
    return children.values();
}

// Creates the key and the value as needed. Overwriting a value replaces its data and keeps the
// spelling its name was first given.
bool Registry::SetValue(Hive hive, const QString& key, const QString& name, const QVariant& data)
{
    QMutexLocker lock(&m_mutex);
    RefreshLocked();
    const QString id = KeyId(key);
    Key& k = HiveOf(hive)[id.toLower()];
    if (k.path.isEmpty())
        k.path = id;
    auto existing = k.values.find(name.toLower());
    if (existing != k.values.end()) {
        // Some values are rewritten on every query; an unchanged one needs no save.
        if (existing->data.typeId() == data.typeId() && existing->data == data)
            return true;
        existing->data = data;
    } else
        k.values.insert(name.toLower(), Value {name, data});
    return SaveLocked();
}

bool Registry::SetDword(Hive hive, const QString& key, const QString& name, std::uint32_t value)
{
    return SetValue(hive, key, name, QVariant::fromValue<quint32>(value));
}

bool Registry::SetString(Hive hive, const QString& key, const QString& name, const QString& value)
{
    return SetValue(hive, key, name, value);
}

// False means either that there was no such value or that the save failed. The key stays, even
// when its last value is gone.
bool Registry::DeleteValue(Hive hive, const QString& key, const QString& name)
{
    QMutexLocker lock(&m_mutex);
    RefreshLocked();
    const auto k = HiveOf(hive).find(KeyId(key).toLower());
    if (k == HiveOf(hive).end() || k->values.remove(name.toLower()) == 0)
        return false;
    return SaveLocked();
}

Registry::Batch::Batch(Registry& registry)
    : m_registry(registry)
{
    QMutexLocker lock(&m_registry.m_mutex);
    // What the batch changes starts from the file as it is now.
    m_registry.RefreshLocked();
    // Raised after the refresh, since RefreshLocked does nothing once the depth is above 0.
    ++m_registry.m_batchDepth;
}

Registry::Batch::~Batch() { Commit(); }

// Ends the batch once; a later call, such as the destructor's, returns true and does nothing. With
// two nested batches the inner commit takes the depth from 2 to 1 and returns true without
// writing, and the outer one reaches 0 and saves once if anything changed.
bool Registry::Batch::Commit()
{
    if (!m_open)
        return true;
    m_open = false;
    QMutexLocker lock(&m_registry.m_mutex);
    if (--m_registry.m_batchDepth > 0 || !m_registry.m_batchChanged)
        return true;
    // Cleared before the save, so a failed write is not repeated by a later empty batch; the next
    // change writes the whole store anyway.
    m_registry.m_batchChanged = false;
    return m_registry.SaveLocked();
}

// Stays armed through changes made inside a batch, because SaveLocked returns there before it
// takes the value; the save at the commit uses it.
void Registry::FailNextSaveAfterBytesForTest(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_failAfterBytes = bytes;
}

} // namespace platform
