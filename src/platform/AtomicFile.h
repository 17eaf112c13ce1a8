// SPDX-License-Identifier: MIT
// Whole-file replacement of a host file: the settings store, the subscription
// file and every device file are saved through it.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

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
};

} // namespace platform
