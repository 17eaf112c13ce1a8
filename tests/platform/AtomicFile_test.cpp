// SPDX-License-Identifier: MIT
#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using platform::AtomicFile;

namespace {

// Exercises AtomicFile on real files, links, pipes and folders, each test in its own temporary
// folder. A table drives the main test: a row builds a target, the shared body writes these bytes
// to it, and the row's check inspects what is left on disk. Further tests cover the backup of the
// previous content, a replacement that takes effect only on commit, and the removal of old
// temporaries.
const QByteArray kBytes = "<opml version=\"1.0\"><body/></opml>\n";

// A file that cannot be opened gives a marker text, so a missing file does not pass for an empty
// one.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void Put(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // The mode given at creation is cut down by the umask; chmod is not, so the file gets exactly
    // the mode asked for.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Uses lstat so that a symlink is reported as a link and not as the file behind it. A missing path
// gives 0, which matches none of the S_IS tests.
mode_t ModeOf(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// A target of some kind in a fresh folder, written with Write, and what must
// hold afterwards.
struct TargetCase {
    // Becomes part of the test's name, so it must be unique and hold no spaces or punctuation.
    const char* name;
    AtomicFile::Special special;
    void (*make)(const QDir& dir); // makes "target" (and whatever it leads to)
    // Expected result of Write; Refusal must be empty exactly when this is true.
    bool written;
    bool readsFromPipe; // a reader must take the bytes, or the write waits for one
    void (*check)(const QDir& dir);
    // In force only while Write runs, so the modes expected below do not depend on the environment
    // of the test run.
    mode_t umask = 022;
};

// GoogleTest finds this through the namespace of TargetCase; without it a failure would print the
// struct as raw bytes.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

const TargetCase kTargets[] = {
    {"SymlinkKeepsTheLinkAndRewritesItsTarget", AtomicFile::Special::Refuse,
        [](const QDir& dir) {
            QDir().mkpath(dir.filePath(QStringLiteral("elsewhere")));
            // With umask 022 a new file would normally get 0644, so finding 0640 afterwards shows
            // that the old mode was carried over.
            Put(dir.filePath(QStringLiteral("elsewhere/real.opml")), "old", 0640);
            // The link text is relative, so it resolves from the folder that holds the link, not
            // from the working directory.
            ASSERT_EQ(
                ::symlink("elsewhere/real.opml", QFile::encodeName(dir.filePath("target")).constData()), 0);
        },
        true, false,
        [](const QDir& dir) {
            EXPECT_TRUE(S_ISLNK(ModeOf(dir.filePath(QStringLiteral("target")))));
            EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("target"))).symLinkTarget(),
                dir.filePath(QStringLiteral("elsewhere/real.opml")));
            EXPECT_EQ(Read(dir.filePath(QStringLiteral("elsewhere/real.opml"))), kBytes);
            EXPECT_EQ(ModeOf(dir.filePath(QStringLiteral("elsewhere/real.opml"))) & 0777, 0640u);
            // The temporary went into the target's folder and is gone.
            EXPECT_EQ(QDir(dir.filePath(QStringLiteral("elsewhere"))).entryList(QDir::Files | QDir::Hidden),
                QStringList {QStringLiteral("real.opml")});
        }},
    {"DanglingSymlinkCreatesItsTarget", AtomicFile::Special::Refuse,
        [](const QDir& dir) {
            ASSERT_EQ(::symlink("made.opml", QFile::encodeName(dir.filePath("target")).constData()), 0);
        },
        true, false,
        [](const QDir& dir) {
            EXPECT_TRUE(S_ISLNK(ModeOf(dir.filePath(QStringLiteral("target")))));
            EXPECT_EQ(Read(dir.filePath(QStringLiteral("made.opml"))), kBytes);
        }},
    {"PrivateFileStaysPrivate", AtomicFile::Special::Refuse,
        [](const QDir& dir) { Put(dir.filePath(QStringLiteral("target")), "token=secret", 0600); }, true,
        false,
        [](const QDir& dir) {
            // The mask 07777 also covers the setuid, setgid and sticky bits, so none of these may
            // appear either.
            EXPECT_EQ(ModeOf(dir.filePath(QStringLiteral("target"))) & 07777, 0600u);
            EXPECT_EQ(Read(dir.filePath(QStringLiteral("target"))), kBytes);
        }},
    {"NewFileTakesTheUmask", AtomicFile::Special::Refuse, [](const QDir&) {}, true, false,
        [](const QDir& dir) {
            EXPECT_TRUE(S_ISREG(ModeOf(dir.filePath(QStringLiteral("target")))));
            // A new file starts from 0666, and umask 027 takes away group write and all rights of
            // others, which leaves 0640.
            EXPECT_EQ(ModeOf(dir.filePath(QStringLiteral("target"))) & 07777, 0640u);
        },
        027},
    {"PipeIsWrittenInto", AtomicFile::Special::Stream,
        [](const QDir& dir) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("target")).constData(), 0600), 0);
        },
        true, true,
        [](const QDir& dir) { EXPECT_TRUE(S_ISFIFO(ModeOf(dir.filePath(QStringLiteral("target"))))); }},
    {"PipeIsNeverReplacedByAnOwnFile", AtomicFile::Special::Refuse,
        [](const QDir& dir) {
            // Same pipe as above, but under Refuse. No reader is started, because its open would
            // wait for a writer that never comes.
            ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("target")).constData(), 0600), 0);
        },
        false, false,
        [](const QDir& dir) { EXPECT_TRUE(S_ISFIFO(ModeOf(dir.filePath(QStringLiteral("target"))))); }},
    {"FolderIsRefused", AtomicFile::Special::Stream,
        [](const QDir& dir) { ASSERT_TRUE(dir.mkdir(QStringLiteral("target"))); }, false, false,
        [](const QDir& dir) {
            EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("target"))).isDir());
            EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("target")))
                            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        }},
    {"LinkLoopIsRefused", AtomicFile::Special::Stream,
        [](const QDir& dir) {
            // The link names itself, so following it never reaches a file.
            ASSERT_EQ(::symlink("target", QFile::encodeName(dir.filePath("target")).constData()), 0);
        },
        false, false,
        [](const QDir& dir) { EXPECT_TRUE(S_ISLNK(ModeOf(dir.filePath(QStringLiteral("target"))))); }},
};

class WriteTarget : public ::testing::TestWithParam<TargetCase> { };

} // namespace

// The order matters: build the target, start the reader if there is one, write, join the reader,
// and only then compare.
TEST_P(WriteTarget, GoesWhereThePathPointsAndKeepsWhatItIs)
{
    const TargetCase& c = GetParam();
    QTemporaryDir temp;
    const QDir dir(temp.path());
    c.make(dir);
    const QString target = dir.filePath(QStringLiteral("target"));

    QByteArray received;
    std::thread reader;
    if (c.readsFromPipe) {
        // The reader must run beside Write, since opening a pipe for writing normally waits until
        // someone opens it for reading. Its readAll ends when the writing end is closed.
        reader = std::thread([&] {
            QFile pipe(target);
            if (pipe.open(QIODevice::ReadOnly))
                received = pipe.readAll();
        });
    }
    // The umask belongs to the whole process, so it is changed just around the call and put back
    // before any check.
    const mode_t before = ::umask(c.umask);
    const bool written = AtomicFile::Write(target, kBytes, -1, AtomicFile::Previous::Drop, c.special);
    ::umask(before);
    if (reader.joinable())
        reader.join();

    EXPECT_EQ(written, c.written);
    if (c.readsFromPipe) {
        // Read only after the join, so the thread is no longer changing the buffer.
        EXPECT_EQ(received, kBytes);
    }
    // Asked after the write, so where Write created the file, Refusal already sees it in place.
    const QString refusal = AtomicFile::Refusal(target, c.special);
    EXPECT_EQ(refusal.isEmpty(), c.written) << refusal.toStdString();
    if (!c.written) {
        EXPECT_TRUE(refusal.contains(target)) << refusal.toStdString();
    }
    c.check(dir);
    // No temporary stays beside the target, whatever happened.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        EXPECT_FALSE(AtomicFile::IsTemporaryName(name)) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Targets, WriteTarget, ::testing::ValuesIn(kTargets),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

TEST(AtomicFileWrite, AFolderIsRefusedWithThatReason)
{
    QTemporaryDir temp;
    EXPECT_EQ(AtomicFile::Refusal(temp.path(), AtomicFile::Special::Stream),
        QStringLiteral("%1 is a folder: nothing was written.").arg(temp.path()));
}

// The backup takes its name and folder from the resolved file: writing through link leaves
// real.bak beside real, and link itself stays a link.
TEST(AtomicFileWrite, ThePreviousGenerationIsTheFileTheLinkLedTo)
{
    QTemporaryDir temp;
    const QDir dir(temp.path());
    Put(dir.filePath(QStringLiteral("real")), "first", 0600);
    ASSERT_EQ(::symlink("real", QFile::encodeName(dir.filePath("link")).constData()), 0);
    ASSERT_TRUE(
        AtomicFile::Write(dir.filePath(QStringLiteral("link")), kBytes, -1, AtomicFile::Previous::Keep));
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("real.bak"))), "first");
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("real"))), kBytes);
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.filePath(QStringLiteral("link")))));
}

TEST(AtomicFilePending, ADownloadReplacesTheTargetOnlyWhenCommitted)
{
    QTemporaryDir temp;
    const QDir dir(temp.path());
    const QString target = dir.filePath(QStringLiteral("feed.xml"));
    Put(target, "old", 0600);
    {
        // The inner scope ends this object's life without a Commit, and its destructor has to
        // clear away the temporary.
        AtomicFile::Pending pending;
        ASSERT_TRUE(pending.Begin(target));
        EXPECT_NE(pending.WritePath(), target);
        // Filled by name, as a download does, made anew with the umask's mode.
        QFile::remove(pending.WritePath());
        Put(pending.WritePath(), "half", 0644);
        // Dropped without a commit: the old file stays, the temporary goes.
    }
    EXPECT_EQ(Read(target), "old");
    // Hidden entries are listed too, because the temporaries' names begin with a dot.
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("feed.xml")});

    AtomicFile::Pending pending;
    ASSERT_TRUE(pending.Begin(target));
    QFile::remove(pending.WritePath());
    Put(pending.WritePath(), "new", 0644);
    ASSERT_TRUE(pending.Commit());
    EXPECT_EQ(Read(target), "new");
    // The temporary was filled with mode 0644, so 0600 shows that Commit gives the new content the
    // mode of the old target.
    EXPECT_EQ(ModeOf(target) & 07777, 0600u);
    // The pending object is still alive here, so it is Commit and not the destructor that must
    // have left no temporary behind.
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("feed.xml")});
}

TEST(AtomicFileTemporaries, OnlyTheWritersTemporariesOlderThanAMinuteAreRemoved)
{
    QTemporaryDir temp;
    const QDir dir(temp.path());
    // Two minutes back is well past the limit of one minute, so a slow test run cannot tip the
    // result.
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-120);
    struct Entry {
        const char* name;
        // Says whether the file's time is set back; a row with false keeps the time of its
        // creation and counts as fresh.
        bool old;
        bool removed;
    };
    // The removed names begin with a dot and end in a dot and six letters or digits. The old ones
    // that stay each miss a part: registry.json has no leading dot, .notes.txt ends in three
    // letters, and .config.ab-123 has a hyphen among its six.
    const Entry entries[] = {
        {".registry.json.Ab12Cd", true, true},
        {".bak.XyZ123", true, true},
        {".TobrinPlayer.asx.q1w2e3", true, true},
        {".Podcasts.opml.abcDEF", false, false}, // a save under way elsewhere
        {"registry.json", true, false},
        {"registry.json.bak", true, false},
        {".hidden", true, false},
        {".notes.txt", true, false},
        {".config.ab-123", true, false},
    };
    for (const Entry& e : entries) {
        QFile file(dir.filePath(QLatin1String(e.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // Flushed before the time is set, because a buffered byte written out at close would make
        // the file look new again.
        file.flush();
        if (e.old) {
            ASSERT_TRUE(file.setFileTime(old.toLocalTime(), QFileDevice::FileModificationTime));
        }
    }
    // Three rows are both old and named like a temporary; the count covers just these.
    EXPECT_EQ(AtomicFile::RemoveStaleTemporaries(dir.path()), 3);
    for (const Entry& e : entries)
        EXPECT_EQ(QFile::exists(dir.filePath(QLatin1String(e.name))), !e.removed) << e.name;
}
