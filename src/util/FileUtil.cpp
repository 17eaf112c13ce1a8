// SPDX-License-Identifier: MIT
#include "util/FileUtil.h"

#include "util/PartialFileLock.h"

#include "platform/Device.h"
#include "platform/Trace.h"

#include <QDateTime>

#include <algorithm>

using platform::FileSystem;

namespace {

constexpr int kMaxPath = 260;

} // namespace

PathParts SplitPath(const QString& path)
{
    PathParts parts;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    if (slash >= 0)
        parts.folder = path.left(slash);
    if (path.contains(QLatin1Char('.'))) {
        const QString last = path.mid(slash + 1);
        const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0) {
            parts.name = last.left(dot);
            parts.extension = last.mid(dot + 1);
        }
    }
    return parts;
}

QString JoinPath(const PathParts& parts)
{
    return QStringLiteral("%1\\%2.%3").arg(parts.folder, parts.name, parts.extension);
}

bool IsFile(const QString& path) { return FileSystem::IsFile(path); }

bool IsFolder(const QString& path) { return FileSystem::IsFolder(path); }

bool PathExists(const QString& path) { return !path.isEmpty() && FileSystem::Exists(path); }

bool CreateFolderPath(const QString& path)
{
    if (PathExists(path))
        return true;
    if (path.size() > kMaxPath)
        return false;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        if ((c == QLatin1Char('\\') || c == QLatin1Char('/')) && i > 0)
            FileSystem::CreateFolder(path.left(i)); // may exist already
    }
    FileSystem::CreateFolder(path);
    return FileSystem::IsFolder(path);
}

bool WalkTree(const QString& folder, const QString& pattern, const WalkCallback& callback, void* context)
{
    // The user's own files are reachable for picking one at a time; no walk
    // (the clean-up, the library) ever looks through them.
    if (platform::Device::IsInHomeFolder(folder))
        return true;
    QString base = folder;
    if (!base.endsWith(QLatin1Char('\\')))
        base.append(QLatin1Char('\\'));
    // Every caller walks "*.*": all entries. Other patterns are not needed.
    Q_UNUSED(pattern);
    for (const platform::FileEntry& entry : FileSystem::ListFolder(base)) {
        const QString path = base + entry.name;
        if (platform::Device::IsInHomeFolder(path))
            continue;
        if (!callback(path, entry.attributes, context))
            return false;
        platform::Trace::Write(QStringLiteral("[%1]").arg(path));
        // A linked folder may lead anywhere on the host, even back up the
        // tree: the walk stays inside the folder it was given.
        if (entry.IsFolder() && !entry.IsLink() && !WalkTree(path, pattern, callback, context))
            return false;
    }
    return true;
}

QString PartialRecordPath(const QString& partialPath) { return partialPath + QLatin1String(".resume"); }

void RemoveDownloadLeftovers(const QString& folder, int keepPartialDays)
{
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addDays(-std::max(keepPartialDays, 0));
    // A partial with a recent record is a stopped download that resumes.
    const auto resumable = [keepPartialDays, oldest](const QString& partial) {
        if (keepPartialDays <= 0 || !FileSystem::Stat(partial))
            return false;
        const auto record = FileSystem::Stat(PartialRecordPath(partial));
        return record && record->size > 0 && record->modified >= oldest;
    };
    const auto discard = [](const QString& partial) {
        FileSystem::DeleteFile(partial);
        FileSystem::DeleteFile(PartialRecordPath(partial));
    };
    WalkTree(
        folder, QStringLiteral("*.*"),
        [&](const QString& path, std::uint32_t attributes, void*) {
            if (attributes & (platform::FILE_ATTRIBUTE_DIRECTORY | platform::FILE_ATTRIBUTE_REPARSE_POINT))
                return true;
            // A partial or lock file whose lock a download holds is being
            // written right now (by this program or a podcasts-cli run): it
            // stays. Holding the lock while deleting keeps a new download of
            // the same file from starting in between.
            QString partialOfLock;
            if (PartialFileLock::IsLockFile(path, &partialOfLock)) {
                PartialFileLock lock;
                if (lock.Acquire(partialOfLock) == PartialFileLock::Take::Held && !resumable(partialOfLock))
                    discard(partialOfLock);
                return true; // the release removes the lock file
            }
            const QString recordSuffix = PartialRecordPath(QString());
            if (path.endsWith(recordSuffix, Qt::CaseInsensitive)) {
                const QString partial = path.chopped(recordSuffix.size());
                PartialFileLock lock;
                if (!resumable(partial) && lock.Acquire(partial) != PartialFileLock::Take::Busy)
                    discard(partial);
                return true;
            }
            const bool partial
                = SplitPath(path).extension.compare(QLatin1String("qdl"), Qt::CaseInsensitive) == 0;
            const auto info = FileSystem::Stat(path);
            const bool empty = !info || info->size == 0;
            if (!partial && !empty)
                return true;
            if (partial && !empty && resumable(path))
                return true;
            PartialFileLock lock;
            if (!partial || lock.Acquire(path) != PartialFileLock::Take::Busy)
                partial ? discard(path) : (void)FileSystem::DeleteFile(path);
            return true;
        },
        nullptr);
}
