// SPDX-License-Identifier: MIT
// Whole-file replacement of a host file: the settings store, the subscription
// file and every device file are saved through it.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <sys/types.h>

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
    /// Whether a write keeps the file it replaces as "<name>.bak", so one bad
    /// save can be undone by hand.
    enum class Previous { Drop, Keep };
    /// What a write does with a target that exists and is no regular file.
    /// Refuse: nothing is written (the program's own files). Stream: a pipe
    /// or a character device is written into as it is, with no temporary and
    /// no rename (an export or a download the user aimed at one). Folders,
    /// block devices, sockets and the like are refused either way.
    enum class Special { Refuse, Stream };

    /// Writes through a temporary file beside the target, synced, then
    /// renamed over it, so a crash leaves either the old file or the new one
    /// whole. A symbolic link is followed: its final target is replaced and
    /// the link stays. A replaced file keeps its permissions (and, for root,
    /// its owner and group); a new one gets 0666 less the umask. False with
    /// the platform error code set when it fails; Refusal says why a target
    /// was not written at all. A crashAfterBytes of 0 or more stops after
    /// that many bytes of the temporary file, as a killed process would
    /// (tests).
    static bool Write(const QString& hostPath, const QByteArray& bytes, qint64 crashAfterBytes = -1,
        Previous previous = Previous::Drop, Special special = Special::Refuse);
    /// Why a write to this target would be refused, in words for the user
    /// (a folder, a block device, a link loop); empty when it can be written.
    static QString Refusal(const QString& hostPath, Special special = Special::Refuse);

    /// A write whose bytes another part puts into a file by name (a
    /// download): Begin says where, Commit puts the file in place with the
    /// same rules as Write. Destroyed uncommitted, it removes its temporary.
    class Pending {
    public:
        Pending() = default;
        ~Pending();
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;

        /// False with the platform error code (and Refusal) set when the
        /// target cannot be written.
        bool Begin(const QString& hostPath, Special special = Special::Refuse);
        /// The file to write into: the temporary, or the pipe or device itself.
        QString WritePath() const;
        bool IsDirect() const { return m_direct; }
        /// Syncs the temporary, gives it the target's permissions and renames
        /// it over the target; nothing for a direct write.
        bool Commit();
        /// Removes the temporary (never a direct target).
        void Discard();

    private:
        QByteArray m_target;
        QByteArray m_writePath;
        bool m_direct = false;
        bool m_existed = false;
        mode_t m_mode = 0;
        uid_t m_uid = 0;
        gid_t m_gid = 0;
    };

    /// Removes, from a folder of the program's own, the temporary files that
    /// writes left behind when their process was killed (".<name>.XXXXXX",
    /// the previous generation's ".bak.XXXXXX"): only those older than a
    /// minute, so that a write under way in another process keeps its file.
    /// The number removed.
    static int RemoveStaleTemporaries(const QString& hostFolder);
    /// Whether a file name is one of the temporaries a write makes.
    static bool IsTemporaryName(const QString& fileName);
    /// From now on SIGINT, SIGTERM and SIGHUP first remove the temporary of
    /// a write under way, then end the process as they would have: for a
    /// command that writes into a user's folder, where no clean-up at load
    /// ever looks.
    static void RemoveTemporaryOnSignals();

    /// Copies a file that did not read back whole to "<name>.damaged-<UTC
    /// stamp>" beside it, before anything is saved over it; an identical copy
    /// kept earlier is reused, so reading the same damaged file again piles up
    /// nothing. The copy's host path; empty when none could be made.
    static QString KeepDamagedCopy(const QString& hostPath);
};

} // namespace platform
