// SPDX-License-Identifier: MIT
#include "settings/CSettings.h"

#include "platform/Device.h"
#include "platform/Registry.h"
#include "platform/Trace.h"
#include "settings/StorageProfileTable.h"
#include "util/FileUtil.h"

#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <tuple>

using platform::Hive;
using platform::Registry;

namespace {

// Keeps the settings in memory and in step with a registry store that other processes may change
// too. Load fills the fields and writes defaults for what is absent, the setters write a changed
// value at once, and Save writes what still differs. m_stored holds what the store is known to
// contain, which is how Save and Reload tell a change made here from one made elsewhere. The
// storage number chooses the download root: 2 the card, 1 the internal storage, anything else My
// Device. The getters that take a Registry keep nothing and read the store on each call.
const QString kKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings");
const QString kXmlPath = QStringLiteral("XmlPath");
const QString kDefaultStorage = QStringLiteral("DefaultStorage");
const QString kDefaultStorageBackup = QStringLiteral("DefaultStorageBackup");
const QString kMydevice = QStringLiteral("Mydevice");
const QString kMyStorage = QStringLiteral("MyStorage");
const QString kStorageCard = QStringLiteral("StorageCard");
const QString kLibrarySortMode = QStringLiteral("LibrarySortMode");
const QString kFeedDeadlineSeconds = QStringLiteral("FeedDeadlineSeconds");
const QString kWindowZoom = QStringLiteral("WindowZoom");
const QString kKeepPartialDays = QStringLiteral("KeepPartialDays");
const QString kParallelDownloads = QStringLiteral("ParallelDownloads");
const QString kAutoDownloadNew = QStringLiteral("AutoDownloadNew");
const QString kUpdateIntervalMinutes = QStringLiteral("UpdateIntervalMinutes");
constexpr int kMaxPath = 260;

// Registry failures are not reported: a failed read keeps the default and a
// failed write is ignored.
std::optional<std::uint32_t> ReadDword(const Registry& registry, const QString& name)
{
    return registry.GetDword(Hive::CurrentUser, kKey, name);
}
std::optional<QString> ReadString(const Registry& registry, const QString& name)
{
    return registry.GetString(Hive::CurrentUser, kKey, name);
}
void WriteDword(Registry& registry, const QString& name, std::uint32_t value)
{
    registry.SetDword(Hive::CurrentUser, kKey, name, value);
}
void WriteString(Registry& registry, const QString& name, const QString& value)
{
    registry.SetString(Hive::CurrentUser, kKey, name, value);
}

QString DefaultXmlPath()
{
    return platform::Device::SpecialFolderPath(platform::SpecialFolder::ProgramFiles)
        + QStringLiteral("\\Podcasts") + QStringLiteral("\\") + QStringLiteral("xml");
}

QString DefaultMyDevice()
{
    return platform::Device::SpecialFolderPath(platform::SpecialFolder::Personal)
        + QStringLiteral("\\Podcasts");
}

QString WithSubPath(const QString& root, const QString& subPath)
{
    // An empty root stays empty, so a storage that is away never turns into a path made of the sub
    // path alone. Root "\Card\Podcasts" with "News" gives "\Card\Podcasts\News".
    if (root.isEmpty() || subPath.isEmpty())
        return root;
    return root + QStringLiteral("\\") + subPath;
}

// Each path update is serialised on its own, because screens call them from
// their device-change handlers while the frame's rule may be running.
std::mutex& CardPathMutex()
{
    static std::mutex m;
    return m;
}
std::mutex& MyStoragePathMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

CSettings::CSettings(Registry& registry)
    : m_registry(registry)
{
}

bool CSettings::Load()
{
    // As a fresh start would: nothing of an earlier load stays.
    m_stored = {};
    m_xmlPath.clear();
    m_myDevice.clear();
    m_myStorage.clear();
    m_storageCard.clear();
    m_defaultStorage = 1;
    m_defaultStorageBackup = 1;
    m_librarySortMode = 0;
    // Set before LoadValues, because the path getters it calls return at once with an empty string
    // while this is false.
    m_loaded = true;
    LoadValues();
    return true;
}

Registry& CSettings::Store() const { return m_registry; }

bool CSettings::Reload()
{
    // There is nothing to compare with before Load, so this reports no change.
    if (!m_loaded)
        return false;
    CSettings& s = *this;
    const auto values = [&s] {
        return std::tuple(
            s.m_xmlPath, s.m_myDevice, s.m_defaultStorage, s.m_defaultStorageBackup, s.m_librarySortMode);
    };
    // Taken before anything is assigned, so the result tells whether a value in memory really
    // changed. The card and internal paths are not compared: their getters rebuild them on each
    // call.
    const auto was = values();
    const Stored now {ReadString(Store(), kXmlPath), ReadDword(Store(), kDefaultStorage),
        ReadDword(Store(), kLibrarySortMode)};
    // Only what the store changed since it was read here: a fall-back this
    // program keeps in memory (the storage while a card is away) is not lost
    // to a change of some other value.
    if (now.xmlPath != s.m_stored.xmlPath && now.xmlPath && !now.xmlPath->isEmpty()
        && !platform::Device::IsInHomeFolder(*now.xmlPath))
        s.m_xmlPath = *now.xmlPath;
    // Example: the store held 0 at the last read and memory was put to 2. If the store still says
    // 0, memory keeps 2; if it now says 1, memory takes 1.
    if (now.defaultStorage != s.m_stored.defaultStorage && now.defaultStorage)
        s.m_defaultStorage = *now.defaultStorage;
    if (now.librarySortMode != s.m_stored.librarySortMode && now.librarySortMode)
        s.m_librarySortMode = *now.librarySortMode;
    // Taken whole, even when the new XML path was refused above. The refused path is then not seen
    // as new again, and the next Save finds it different from m_xmlPath and writes the one in use.
    s.m_stored = now;
    // These two are written at once whenever this program changes them.
    if (auto v = ReadString(Store(), kMydevice); v && !v->isEmpty() && !platform::Device::IsInHomeFolder(*v))
        s.m_myDevice = *v;
    if (auto v = ReadDword(Store(), kDefaultStorageBackup))
        s.m_defaultStorageBackup = *v;
    return values() != was;
}

// The default location of a first start is the internal storage, which
// every handheld has. A device root here may lack its folder: a plain folder
// of the device root is made at once, so the first download works; a folder
// mapped onto a host mount that is not there is never created (that would
// put a folder where a stick is mounted), and My Device is taken instead.
bool CSettings::ProvideInternalStorage()
{
    if (StorageProfileTable::ProfileExists(Store(), StorageProfileTable::kInternal))
        return true;
    const QString root = StorageProfileTable::NamedRoot(Store(), StorageProfileTable::kInternal);
    // Without a root, or with a mapped one, nothing is created and the first start falls back to
    // My Device.
    if (root.isEmpty() || platform::Device::IsMappedFolder(root))
        return false;
    platform::Trace::Tob(QStringLiteral("CSettings::Load"), QStringLiteral("Create [%1]").arg(root));
    CreateFolderPath(root);
    // The profile is looked up again instead of relying on the folder call, so a folder that could
    // not be made counts as no internal storage.
    return StorageProfileTable::ProfileExists(Store(), StorageProfileTable::kInternal);
}

void CSettings::LoadValues()
{
    // A missing DefaultStorage value is what marks a first start, so this must be read before the
    // default is written further down.
    const bool firstStart = !ReadDword(Store(), kDefaultStorage).has_value();
    // On later starts the right-hand side is not evaluated, so no folder is created then.
    const bool internalStorage = !firstStart || ProvideInternalStorage();

    // The cached feeds and the downloads stay out of the user's home folder,
    // whatever the registry was made to say.
    if (auto v = ReadString(Store(), kXmlPath); v && !platform::Device::IsInHomeFolder(*v)) {
        m_xmlPath = *v;
    } else {
        m_xmlPath = DefaultXmlPath();
        WriteString(Store(), kXmlPath, m_xmlPath);
    }

    // Load has emptied m_myDevice, so in the other branch GetMyDevicePath builds the default and
    // writes it to the store.
    if (auto v = ReadString(Store(), kMydevice); v && !platform::Device::IsInHomeFolder(*v))
        m_myDevice = *v;
    else
        GetMyDevicePath();

    // Both are called for their effect: they look up the profile roots, fill m_storageCard and
    // m_myStorage and write the two paths to the store.
    GetStorageCardPath();
    GetInternalStoragePath();

    // 1 is the internal storage and 0 is My Device; this is used only for a value the store lacks.
    const std::uint32_t firstChoice = internalStorage ? 1 : 0;
    if (auto v = ReadDword(Store(), kDefaultStorageBackup)) {
        m_defaultStorageBackup = *v;
    } else {
        m_defaultStorageBackup = firstChoice;
        WriteDword(Store(), kDefaultStorageBackup, firstChoice);
    }
    if (auto v = ReadDword(Store(), kDefaultStorage)) {
        m_defaultStorage = *v;
    } else {
        m_defaultStorage = firstChoice;
        WriteDword(Store(), kDefaultStorage, firstChoice);
    }
    // The user's choice wins again at start, unless the last fall-back went
    // to My Device (0), which is kept.
    if (m_defaultStorageBackup != 0 && m_defaultStorage != 0) {
        m_defaultStorage = m_defaultStorageBackup;
        WriteDword(Store(), kDefaultStorage, m_defaultStorage);
    }

    m_librarySortMode = ReadDword(Store(), kLibrarySortMode).value_or(0);
    // Read back after the writes above, so that Save has nothing to do until a field changes. A
    // default that did not reach the store still differs here, and Save tries it again.
    m_stored = {ReadString(Store(), kXmlPath), ReadDword(Store(), kDefaultStorage),
        ReadDword(Store(), kLibrarySortMode)};
}

void CSettings::Save()
{
    // Before Load the fields are not the store's values and must not overwrite them.
    if (!m_loaded)
        return;
    // What this process changed only: the store is shared with the
    // command-line tool, whose changes made meanwhile must stay.
    if (m_stored.xmlPath != m_xmlPath)
        WriteString(Store(), kXmlPath, m_xmlPath);
    if (m_stored.defaultStorage != m_defaultStorage)
        WriteDword(Store(), kDefaultStorage, m_defaultStorage);
    if (m_stored.librarySortMode != m_librarySortMode)
        WriteDword(Store(), kLibrarySortMode, m_librarySortMode);
}

// Before Load the answer is 0, the same number as My Device.
std::uint32_t CSettings::GetDefaultStorage() const { return m_loaded ? m_defaultStorage : 0; }

std::uint32_t CSettings::GetDefaultStorageBackup() const { return m_loaded ? m_defaultStorageBackup : 0; }

std::uint32_t CSettings::GetLibrarySortMode() const { return m_loaded ? m_librarySortMode : 0; }

// Fails only before Load; the number is not checked, and GetDownloadRoot takes an unknown one as
// My Device. A value equal to the one in memory is not written, even if only memory holds it after
// RestoreDefaultStorageInMemory; Save writes that one.
bool CSettings::SetDefaultStorage(std::uint32_t value)
{
    if (!m_loaded)
        return false;
    if (m_defaultStorage != value) {
        m_defaultStorage = value;
        WriteDword(Store(), kDefaultStorage, value);
        // Without this, the next Reload would take this program's own write for a change from
        // outside.
        m_stored.defaultStorage = value;
    }
    return true;
}

// Nothing is noted in m_stored, since the backup is written here at once, Save leaves it out and
// Reload reads it afresh each time.
bool CSettings::SetDefaultStorageBackup(std::uint32_t value)
{
    if (!m_loaded)
        return false;
    if (m_defaultStorageBackup != value) {
        m_defaultStorageBackup = value;
        WriteDword(Store(), kDefaultStorageBackup, value);
    }
    return true;
}

bool CSettings::SetLibrarySortMode(std::uint32_t value)
{
    if (!m_loaded)
        return false;
    if (m_librarySortMode != value) {
        m_librarySortMode = value;
        WriteDword(Store(), kLibrarySortMode, value);
        m_stored.librarySortMode = value;
    }
    return true;
}

std::uint32_t CSettings::GetFeedDeadlineSeconds(const Registry& registry)
{
    // Stalls are the minimum rate's to catch; this only bounds a whole
    // fetch, so that a big feed on a slow link still arrives.
    const std::optional<std::uint32_t> value = ReadDword(registry, kFeedDeadlineSeconds);
    // An out-of-range value gives the default and is not moved to the nearest limit.
    if (!value || *value < 1 || *value > kMaxFeedDeadlineSeconds)
        return kDefaultFeedDeadlineSeconds;
    return *value;
}

std::optional<std::uint32_t> CSettings::GetWindowZoom(const Registry& registry)
{
    const std::optional<std::uint32_t> value = ReadDword(registry, kWindowZoom);
    // No value tells the caller that the store has no usable zoom, which a default number could
    // not.
    if (!value || *value < 1 || *value > kMaxWindowZoom)
        return std::nullopt;
    return value;
}

void CSettings::SetWindowZoom(Registry& registry, std::uint32_t zoom)
{
    // Clamped on writing, so that GetWindowZoom accepts it later: 0 is stored as 1, and a zoom
    // above the maximum as the maximum.
    WriteDword(registry, kWindowZoom, qBound<std::uint32_t>(1, zoom, kMaxWindowZoom));
}

std::uint32_t CSettings::GetKeepPartialDays(const Registry& registry)
{
    const std::optional<std::uint32_t> value = ReadDword(registry, kKeepPartialDays);
    // 0 is a valid choice here, unlike in the ranges that start at 1; 3650 is still accepted and
    // 3651 gives the default.
    return value && *value <= 3650 ? *value : kDefaultKeepPartialDays;
}

std::uint32_t CSettings::GetParallelDownloads(const Registry& registry)
{
    const std::optional<std::uint32_t> value = ReadDword(registry, kParallelDownloads);
    // 1 to 8 are taken as they are; 0 and 9 both give the default.
    return value && *value >= 1 && *value <= 8 ? *value : kDefaultParallelDownloads;
}

bool CSettings::GetAutoDownloadNew(const Registry& registry)
{
    // Only an exact 1 turns this on; a missing value or any other number is off.
    return ReadDword(registry, kAutoDownloadNew).value_or(0) == 1;
}

std::uint32_t CSettings::GetUpdateIntervalMinutes(const Registry& registry)
{
    const std::uint32_t minutes = ReadDword(registry, kUpdateIntervalMinutes).value_or(0);
    // A number above the maximum gives 0, as a missing one does, and not the maximum.
    return minutes <= kMaxUpdateIntervalMinutes ? minutes : 0;
}

QString CSettings::GetTheme(const Registry& registry)
{
    // Lower case first, so "Dark" is accepted and returned as "dark"; a missing or unknown name
    // ends as "auto".
    const QString value = ReadString(registry, QStringLiteral("Theme")).value_or(QString()).toLower();
    if (value == QLatin1String("light") || value == QLatin1String("dark"))
        return value;
    return QStringLiteral("auto");
}

QString CSettings::GetXmlPath()
{
    if (!m_loaded)
        return QString();
    // An empty path can come from the store, since LoadValues takes one as it is. The default is
    // then used in memory without being written here; Save does that.
    if (m_xmlPath.isEmpty())
        m_xmlPath = DefaultXmlPath();
    return m_xmlPath;
}

QString CSettings::GetSubscriptionFilePath()
{
    const QString xml = GetXmlPath();
    return xml.isEmpty() ? QString() : QStringLiteral("%1\\%2").arg(xml, QStringLiteral("Podcasts.opml"));
}

QString CSettings::GetFeedCachePath(const QString& channelFileName)
{
    const QString xml = GetXmlPath();
    // Both places are filled in one pass, so a "%2" inside the folder's own name is left alone.
    // File name "news" gives "news.xml" in the XML folder.
    return xml.isEmpty() ? QString() : QStringLiteral("%1\\%2.xml").arg(xml, channelFileName);
}

QString CSettings::GetMyDevicePath(const QString& subPath)
{
    if (!m_loaded)
        return QString();
    // The default is built and stored once; while it comes out empty nothing is written, and the
    // next call tries again.
    if (m_myDevice.isEmpty()) {
        m_myDevice = DefaultMyDevice();
        if (!m_myDevice.isEmpty())
            WriteString(Store(), kMydevice, m_myDevice);
    }
    return WithSubPath(m_myDevice, subPath);
}

// The root is looked up on every call because a card can come and go. The field and the stored
// value follow it, so a missing profile empties both; callers of the two getters therefore also
// cause a registry write.
QString CSettings::StoragePath(
    const QString& profile, const QString& valueName, QString& field, const QString& subPath)
{
    const QString root = StorageProfileTable::ProfileRoot(Store(), profile);
    field = root.isEmpty() ? QString() : root + QStringLiteral("\\Podcasts");
    WriteString(Store(), valueName, field);
    return WithSubPath(field, subPath);
}

QString CSettings::GetStorageCardPath(const QString& subPath)
{
    if (!m_loaded)
        return QString();
    return StoragePath(StorageProfileTable::kCard, kStorageCard, m_storageCard, subPath);
}

QString CSettings::GetInternalStoragePath(const QString& subPath)
{
    if (!m_loaded)
        return QString();
    return StoragePath(StorageProfileTable::kInternal, kMyStorage, m_myStorage, subPath);
}

QString CSettings::GetDownloadRoot(const QString& subPath)
{
    if (!m_loaded)
        return QString();
    // There is no fall-back here: with 2 chosen and no card profile the result is empty, and the
    // caller has to cope with that.
    switch (m_defaultStorage) {
    case 2:
        return GetStorageCardPath(subPath);
    case 1:
        return GetInternalStoragePath(subPath);
    default:
        return GetMyDevicePath(subPath);
    }
}

QString CSettings::MakePodcastsFolder(const QString& baseFolder)
{
    const QString base = baseFolder.isEmpty()
        ? platform::Device::SpecialFolderPath(platform::SpecialFolder::Personal)
        : baseFolder;
    // A path that is too long is cut, not refused: a base of 255 characters plus the 9 of
    // "\Podcasts" makes 264, of which 260 are kept.
    const QString folder = (base + QStringLiteral("\\Podcasts")).left(kMaxPath);
    CreateFolderPath(folder);
    return folder;
}

namespace {

// Shared by both path updates: under the caller's mutex it first puts the default storage back to
// the backup, if asked, and then rebuilds the path. With storage 0 and backup 2 the trace shows
// [0] --> [2], then [2] --> [2].
void UpdatePath(CSettings& settings, std::mutex& mutex, const char* where, bool restore,
    const std::function<QString()>& rebuild)
{
    std::lock_guard lock(mutex);
    const QString name = QLatin1String(where);
    if (restore) {
        // Reads the settings each time it runs, so the second line shows the state after the
        // restore.
        const auto line = [&]() {
            platform::Trace::Tob(name,
                QStringLiteral("Change [%1] --> [%2]")
                    .arg(settings.GetDefaultStorage())
                    .arg(settings.GetDefaultStorageBackup()));
        };
        line();
        if (settings.GetDefaultStorage() != settings.GetDefaultStorageBackup()) {
            settings.RestoreDefaultStorageInMemory();
            line();
        }
    }
    // The getter behind this refreshes the field and the store; the returned path is needed only
    // for the trace.
    const QString path = rebuild();
    platform::Trace::Tob(name, QStringLiteral("DS = [%1]").arg(path));
}

} // namespace

void CSettings::RestoreDefaultStorageInMemory()
{
    // Persisted at Save or at the next Set, like the device always did.
    if (m_loaded)
        m_defaultStorage = m_defaultStorageBackup;
}

void CSettings::UpdateStorageCardPath(bool restore)
{
    if (!m_loaded)
        return;
    UpdatePath(*this, CardPathMutex(), "CSettings::UpdateStorageCardPath", restore,
        [this] { return GetStorageCardPath(); });
}

void CSettings::UpdateMyStoragePath(bool restore)
{
    if (!m_loaded)
        return;
    // This mutex is not the card's, so the two updates do not wait for each other.
    UpdatePath(*this, MyStoragePathMutex(), "CSettings::UpdateMyStoragePath", restore,
        [this] { return GetInternalStoragePath(); });
}
