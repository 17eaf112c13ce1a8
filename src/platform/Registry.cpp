// SPDX-License-Identifier: MIT
#include "platform/Registry.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace platform {

namespace {

const char* const kHiveNames[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT"};

// The media types the shell opens with the desktop's opener.
const char* const kAudioExtensions[] = {"wav", "mp3", "amr", "aac", "mid", "midi", "m4a", "wma", "aif",
    "aiff", "aifc", "au", "rmf", "xmf", "mxmf", "imy"};
const char* const kVideoExtensions[] = {"3gp", "3gpp", "mp4", "avi", "wmv", "asf", "m4v", "mov"};

} // namespace

Registry& Registry::Instance()
{
    static Registry registry;
    return registry;
}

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

Registry::HiveMap& Registry::HiveOf(Hive hive) { return m_hives[static_cast<int>(hive)]; }

const Registry::HiveMap& Registry::HiveOf(Hive hive) const { return m_hives[static_cast<int>(hive)]; }

void Registry::LoadFrom(const QString& hostFile)
{
    QMutexLocker lock(&m_mutex);
    m_file = hostFile;
    for (auto& h : m_hives)
        h.clear();

    QFile file(hostFile);
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        if (doc.isObject()) {
            const QJsonObject root = doc.object();
            for (int h = 0; h < 3; ++h) {
                const QJsonObject keys = root.value(QLatin1String(kHiveNames[h])).toObject();
                for (auto k = keys.begin(); k != keys.end(); ++k) {
                    Key key;
                    key.path = KeyId(k.key());
                    const QJsonObject values = k.value().toObject();
                    for (auto v = values.begin(); v != values.end(); ++v) {
                        const QJsonObject entry = v.value().toObject();
                        Value value;
                        value.name = v.key();
                        if (entry.value(QLatin1String("type")).toString() == QLatin1String("dword"))
                            value.data = QVariant::fromValue<quint32>(
                                static_cast<quint32>(entry.value(QLatin1String("data")).toDouble()));
                        else
                            value.data = entry.value(QLatin1String("data")).toString();
                        key.values.insert(value.name.toLower(), value);
                    }
                    m_hives[h].insert(key.path.toLower(), key);
                }
            }
            return;
        }
    }
    ApplyDefaults();
    SaveLocked();
}

QString Registry::FilePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_file;
}

void Registry::ApplyDefaults()
{
    auto setString = [this](Hive hive, const QString& key, const QString& name, const QString& value) {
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
    associate("asx", QStringLiteral("Playlist"), QStringLiteral("playlist"));
}

bool Registry::SaveLocked()
{
    if (m_file.isEmpty())
        return false;
    QJsonObject root;
    for (int h = 0; h < 3; ++h) {
        QJsonObject keys;
        for (const Key& key : m_hives[h]) {
            QJsonObject values;
            for (const Value& v : key.values) {
                QJsonObject entry;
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
    const qint64 crashAfter = m_failAfterBytes;
    m_failAfterBytes = -1;
    return AtomicFile::Write(m_file, bytes, crashAfter, AtomicFile::Previous::Keep);
}

bool Registry::CreateKey(Hive hive, const QString& key)
{
    QMutexLocker lock(&m_mutex);
    const QString id = KeyId(key);
    HiveMap& map = HiveOf(hive);
    if (map.contains(id.toLower()))
        return true;
    map.insert(id.toLower(), Key {id, {}});
    return SaveLocked();
}

bool Registry::KeyExists(Hive hive, const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return HiveOf(hive).contains(KeyId(key).toLower());
}

std::optional<std::uint32_t> Registry::GetDword(Hive hive, const QString& key, const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    const auto k = HiveOf(hive).constFind(KeyId(key).toLower());
    if (k == HiveOf(hive).constEnd())
        return std::nullopt;
    const auto v = k->values.constFind(name.toLower());
    if (v == k->values.constEnd() || v->data.typeId() != QMetaType::UInt)
        return std::nullopt;
    return v->data.toUInt();
}

std::optional<QString> Registry::GetString(Hive hive, const QString& key, const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    const auto k = HiveOf(hive).constFind(KeyId(key).toLower());
    if (k == HiveOf(hive).constEnd())
        return std::nullopt;
    const auto v = k->values.constFind(name.toLower());
    if (v == k->values.constEnd() || v->data.typeId() != QMetaType::QString)
        return std::nullopt;
    return v->data.toString();
}

QStringList Registry::ValueNames(Hive hive, const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    QStringList names;
    const auto k = HiveOf(hive).constFind(KeyId(key).toLower());
    if (k != HiveOf(hive).constEnd()) {
        for (const Value& v : k->values)
            names.append(v.name);
    }
    return names;
}

QStringList Registry::SubKeys(Hive hive, const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const QString id = KeyId(key);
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

bool Registry::SetValue(Hive hive, const QString& key, const QString& name, const QVariant& data)
{
    QMutexLocker lock(&m_mutex);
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

bool Registry::DeleteValue(Hive hive, const QString& key, const QString& name)
{
    QMutexLocker lock(&m_mutex);
    const auto k = HiveOf(hive).find(KeyId(key).toLower());
    if (k == HiveOf(hive).end() || k->values.remove(name.toLower()) == 0)
        return false;
    return SaveLocked();
}

void Registry::FailNextSaveAfterBytesForTest(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_failAfterBytes = bytes;
}

} // namespace platform
