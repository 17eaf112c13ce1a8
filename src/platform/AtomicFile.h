// SPDX-License-Identifier: MIT
// Whole-file replacement of a host file: the settings store, the subscription
// file and every device file are saved through it.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace platform {

/// One version of a file on the host: a save through AtomicFile makes a new
/// file (a new inode), an edit by hand changes its time or size. Comparing
/// stamps tells whether another process changed the file since it was read.
struct FileStamp {
    bool exists = false;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
    static FileStamp Of(const QString& hostPath);
};

class AtomicFile {
public:
    /// Writes through a temporary file beside the target, synced, then
    /// renamed over it, so a crash leaves either the old file or the new one
    /// whole. False with the platform error code set when it fails. A
    /// crashAfterBytes of 0 or more stops after that many bytes of the
    /// temporary file, as a killed process would (tests).
    /// Whether a write keeps the file it replaces as "<name>.bak", so one bad
    /// save can be undone by hand.
    enum class Previous { Drop, Keep };
    static bool Write(const QString& hostPath, const QByteArray& bytes, qint64 crashAfterBytes = -1,
        Previous previous = Previous::Drop);
    /// Removes the temporary files that writes of this target left behind when
    /// their process was killed: only those older than a minute, so that a
    /// write under way in another process keeps its file. The number removed.
    static int RemoveStaleTemporaries(const QString& hostPath);
    /// Copies a file that did not read back whole to "<name>.damaged-<UTC
    /// stamp>" beside it, before anything is saved over it; an identical copy
    /// kept earlier is reused, so reading the same damaged file again piles up
    /// nothing. The copy's host path; empty when none could be made.
    static QString KeepDamagedCopy(const QString& hostPath);
};

} // namespace platform
