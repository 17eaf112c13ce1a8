// SPDX-License-Identifier: MIT
// Downloads that stop, break off or meet a changed file go on from the bytes
// they kept, and end byte for byte as a whole download does.
#include "episodes/EpisodeDownload.h"
#include "episodes/PartialRecord.h"

#include "feeds/Feed.h"
#include "helpers/RangeServer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "helpers/WaitUntil.h"
#include "net/CConnectionManager.h"
#include "settings/CSettings.h"
#include "util/FileUtil.h"
#include "util/PartialFileLock.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// kCut is 600000 * 3 / 10 = 180000, worked out in integers. Twice the cut is 360000 and still
// inside the file, so a test can break a download off at both places.
constexpr std::int64_t kSize = 600 * 1000;
constexpr std::int64_t kCut = kSize * 3 / 10;

// Makes bytes that betray a piece put in the wrong place. i * 31 alone would repeat every 256
// bytes; i / 509 shifts the pattern by one after each 509 bytes. With seed 1, byte 0 is 1, byte 1
// is 32, and byte 509 is 165 instead of 164. Two seeds that differ by one give files that differ
// in every byte.
std::string File(std::int64_t size, int seed)
{
    std::string bytes(size_t(size), '\0');
    for (std::int64_t i = 0; i < size; ++i)
        bytes[size_t(i)] = char((i * 31 + i / 509 + seed) & 0xff);
    return bytes;
}

// The digest is 32 raw bytes, so whole files are compared through two short values.
QByteArray Sha(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Every download in these tests goes through real settings, a real connection manager and a
// loopback server on a temporary device. One download hands over to the next only through what
// lies on that device: the .qdl partial and its record. The tests then check three things against
// each other: the bytes on the device, the bytes the server sent and the Range headers it was
// asked with.
class ResumeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with
        // unloaded settings or a server that did not start.
        ASSERT_TRUE(session.Settings().Load());
        session.Connections().OnReachabilityChanged(Reachability::Online);
        // The file starts with both a strong ETag and a date. The parameterised tests replace both
        // before their first request.
        server.SetFile(original, "\"v1\"", "Mon, 07 Dec 2026 10:00:00 GMT");
        ASSERT_TRUE(server.Start());
    }

    FeedItem Item() const
    {
        // The colon in the title cannot stand in a file name; the paths in target and partial have
        // an underscore in its place.
        return server.Episode(QStringLiteral("Show 12: Intro"), QStringLiteral("/ep.mp3"));
    }

    /// One download to its end; retries follow at once.
    EpisodeDownload::Outcome Download(bool restart = false, std::vector<int> delays = {0, 0, 0})
    {
        // A new object for each call, so nothing held in memory by an earlier download can help
        // this one to resume.
        EpisodeDownload download(session.Settings(), session.Connections());
        bool done = false;
        JobCallbacks<EpisodeDownload> listener([&](EpisodeDownload&) { done = true; }, {});
        download.SetListener(&listener);
        download.SetRestart(restart);
        // One entry stands for one retry. Three zeros allow three retries without a pause; an
        // empty list allows none, so the first break ends the download as Failed.
        download.SetRetryDelays(std::move(delays));
        // A download that did not start would leave the wait below with nothing to wait for. None
        // differs from each outcome the tests expect, so their check fails.
        if (download.Start(QStringLiteral("Show"), Item()) != EpisodeDownload::Begin::Started)
            return EpisodeDownload::Outcome::None;
        // EXPECT and not ASSERT: the fatal form returns without a value, which a function with a
        // result cannot do.
        EXPECT_TRUE(WaitUntil([&] { return done; }));
        // The download dies with this call, so its text and retry count are copied into the
        // fixture for the test to look at.
        status = download.StatusText();
        retries = download.Retries();
        return download.GetOutcome();
    }

    QByteArray Read(const QString& path) const
    {
        // A missing file reads as empty, and its digest then differs from that of the 600000
        // expected bytes.
        QFile f(device.Host(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool Exists(const QString& path) const { return QFileInfo::exists(device.Host(path)); }
    /// Nothing but the finished file is left in the channel's folder.
    QStringList FolderFiles() const
    {
        QStringList names
            = QDir(device.Host(QStringLiteral("\\My Storage\\Podcasts\\Show"))).entryList(QDir::Files);
        // Sorted, so that the result can be compared with a literal list.
        names.sort();
        return names;
    }

    const QString target = QStringLiteral("\\My Storage\\Podcasts\\Show\\Show 12_ Intro.mp3");
    // Same folder and stem as target; only the extension differs while the download is unfinished.
    const QString partial = QStringLiteral("\\My Storage\\Podcasts\\Show\\Show 12_ Intro.qdl");
    const std::string original = File(kSize, 1);
    // As long as original but different in every byte. The length cannot tell the two apart, so
    // only the ETag or the date can show that the file changed.
    const std::string changed = File(kSize, 2);
    ScopedEnv noProxy {"no_proxy", "127.0.0.1"};
    // device stands before session because session is built on it. Members are destroyed in
    // reverse order, so server and session are gone before the device's files are.
    TempDevice device;
    TestSession session {device};
    RangeServer server;
    QString status;
    int retries = 0;
};

// One way a server may behave, with the traffic it must lead to. The expected ranges hold one pair
// for each request, and the first pair is empty because a first download has nothing to resume.
struct ServerCase {
    const char* name;
    bool honoursRange;
    const char* etag;
    const char* lastModified;
    // Offsets into the file, not into the single answer. With 180000 and 360000 the answers carry
    // 180000, 180000 and 240000 bytes, 600000 in all.
    std::vector<std::int64_t> cuts; ///< where successive answers break off
    bool changeAfterFirst; ///< the file (and its validators) change after the first answer
    std::int64_t expectedSent; ///< body bytes the server must send in all
    std::vector<std::pair<std::string, std::string>> expectedRanges; ///< Range and If-Range of each request
};

// WithParamInterface adds the parameter to the existing fixture, so the plain ResumeTest cases and
// these share one set-up.
class ResumeAgainst : public ResumeTest, public ::testing::WithParamInterface<ServerCase> { };

// Gives "bytes=180000-", an open range: from the first missing byte to the end of the file.
const std::string kAtCut = "bytes=" + std::to_string(kCut) + "-";
const std::string kAtTwoCuts = "bytes=" + std::to_string(2 * kCut) + "-";

} // namespace

// The digest alone would also pass if the whole file were fetched again each time. The count of
// sent bytes and the list of headers show that kept bytes were used where the validator allowed
// it, and dropped where it did not.
TEST_P(ResumeAgainst, EndsByteIdenticalHavingSentOnlyWhatWasMissing)
{
    const ServerCase& c = GetParam();
    server.SetHonoursRange(c.honoursRange);
    server.SetFile(original, c.etag, c.lastModified);
    // The cuts are used up one per answer. The answer after the last cut runs to its end.
    for (std::int64_t cut : c.cuts)
        server.AddCut(cut);
    if (c.changeAfterFirst)
        server.SetBeforeAnswer([&](int index) {
            // The index counts from 0, so 1 is the first retry. The file changes after 180000
            // bytes of the old one were kept and before the If-Range of the retry is judged.
            if (index == 1)
                server.SetFile(changed, "\"v2\"", "Tue, 08 Dec 2026 10:00:00 GMT");
        });

    ASSERT_EQ(Download(), EpisodeDownload::Outcome::Succeeded) << status.toStdString();
    const std::string& expected = c.changeAfterFirst ? changed : original;
    EXPECT_EQ(Sha(Read(target)), Sha(QByteArray::fromStdString(expected)));
    EXPECT_EQ(server.BodyBytesSent(), c.expectedSent);
    EXPECT_EQ(server.RangeHeaders(), c.expectedRanges);
    // Each cut costs one retry. A server that answers with the whole file costs no further one,
    // since that same answer is used.
    EXPECT_EQ(retries, int(c.cuts.size()));
    EXPECT_EQ(FolderFiles(), QStringList {QStringLiteral("Show 12_ Intro.mp3")});
}

// Where the kept bytes count, the server sends 180000 + 420000 = 600000. Where they are dropped it
// sends 180000 + 600000 = 780000. The lambda at the end puts the case name into the test name, so
// names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Server, ResumeAgainst,
    ::testing::Values(
        ServerCase {"HonoursRange", true, "\"v1\"", "", {kCut}, false, kSize, {{"", ""}, {kAtCut, "\"v1\""}}},
        ServerCase {"CutsAt30PercentTwice", true, "\"v1\"", "", {kCut, 2 * kCut}, false, kSize,
            {{"", ""}, {kAtCut, "\"v1\""}, {kAtTwoCuts, "\"v1\""}}},
        // A 200 to a range: the kept bytes go and the whole file comes again.
        ServerCase {
            "IgnoresRange", false, "\"v1\"", "", {kCut}, false, kCut + kSize, {{"", ""}, {kAtCut, "\"v1\""}}},
        ServerCase {"ChangesTheFileBetweenTries", true, "\"v1\"", "", {kCut}, true, kCut + kSize,
            {{"", ""}, {kAtCut, "\"v1\""}}},
        ServerCase {"LastModifiedOnly", true, "", "Mon, 07 Dec 2026 10:00:00 GMT", {kCut}, false, kSize,
            {{"", ""}, {kAtCut, "Mon, 07 Dec 2026 10:00:00 GMT"}}},
        // A weak ETag cannot guard a range; the date can.
        ServerCase {"WeakETag", true, "W/\"v1\"", "Mon, 07 Dec 2026 10:00:00 GMT", {kCut}, false, kSize,
            {{"", ""}, {kAtCut, "Mon, 07 Dec 2026 10:00:00 GMT"}}},
        // Without a validator nothing tells the kept bytes are still good.
        ServerCase {"NoValidator", true, "", "", {kCut}, false, kCut + kSize, {{"", ""}, {"", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResumeTest, StopKeepsThePartialAndTheNextDownloadGoesOnFromTheSameByte)
{
    // Slows the answer down, so that the stop after 100000 bytes falls before the end of the file.
    server.SetRate(400 * 1000);
    // Lives outside the block below, which ends the first download before the second begins. The
    // second can learn where to go on only from the device.
    std::int64_t kept = 0;
    {
        EpisodeDownload download(session.Settings(), session.Connections());
        bool done = false;
        JobCallbacks<EpisodeDownload> listener([&](EpisodeDownload&) { done = true; }, {});
        download.SetListener(&listener);
        ASSERT_EQ(download.Start(QStringLiteral("Show"), Item()), EpisodeDownload::Begin::Started);
        ASSERT_TRUE(WaitUntil([&] { return download.ReceivedLength() >= 100000; }));
        download.Stop();
        // A stop during a transfer need not be over when Stop returns. The size of the partial is
        // final only once the listener was called, so it is read after this wait.
        ASSERT_TRUE(WaitUntil([&] { return done; }));
        EXPECT_EQ(download.GetOutcome(), EpisodeDownload::Outcome::Cancelled);
        kept = QFileInfo(device.Host(partial)).size();
        ASSERT_GT(kept, 0);
        EXPECT_TRUE(download.StatusText().startsWith(QStringLiteral("Download stopped.\r\nIt resumes from ")))
            << download.StatusText().toStdString();
    }
    const std::optional<PartialRecord> record = PartialRecord::Load(partial);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->etag, QStringLiteral("\"v1\""));
    EXPECT_EQ(record->length, kSize);
    // The record and the file must agree on the count, as the next request starts at that byte.
    EXPECT_EQ(record->bytes, kept);
    // The storage check asks room for what is missing only.
    EXPECT_EQ(EpisodeDownload::ResumableBytes(session.Settings(), QStringLiteral("Show"), Item()), kept);

    server.SetRate(0);
    // The stopped answer may still be going out. Reading the count before the server is idle would
    // add its late bytes to the second download and spoil the difference checked below.
    ASSERT_TRUE(WaitUntil([&] { return server.Idle(); }));
    const std::int64_t sentBefore = server.BodyBytesSent();
    EXPECT_GE(sentBefore, kept); // what was in flight when it stopped is lost
    ASSERT_EQ(Download(), EpisodeDownload::Outcome::Succeeded);
    EXPECT_EQ(server.RangeHeaders().back().first, "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(server.BodyBytesSent() - sentBefore, kSize - kept);
    EXPECT_EQ(Sha(Read(target)), Sha(QByteArray::fromStdString(original)));
    EXPECT_EQ(FolderFiles(), QStringList {QStringLiteral("Show 12_ Intro.mp3")});
}

TEST_F(ResumeTest, RestartThrowsTheKeptBytesAwayAndFetchesTheWholeFile)
{
    server.AddCut(kCut);
    // Without retries the one cut ends the download and leaves a partial of 180000 bytes that
    // could be resumed.
    ASSERT_EQ(Download(false, {}), EpisodeDownload::Outcome::Failed);
    ASSERT_EQ(QFileInfo(device.Host(partial)).size(), kCut);
    ASSERT_EQ(Download(true), EpisodeDownload::Outcome::Succeeded);
    // An empty Range although a partial was there: the restart flag outweighs a valid record. The
    // server sends 180000 + 600000 = 780000 bytes over both downloads.
    EXPECT_EQ(server.RangeHeaders().back().first, "");
    EXPECT_EQ(server.BodyBytesSent(), kCut + kSize);
    EXPECT_EQ(Sha(Read(target)), Sha(QByteArray::fromStdString(original)));
}

TEST_F(ResumeTest, APartialThatIsWholeAlreadyIsCheckedAgainstTheServersLengthAndFinished)
{
    device.WriteFile(partial, QByteArray::fromStdString(original));
    // The record has to match the server in address, ETag and length for the partial to count. Its
    // bytes field is not set here, and the request below still starts at the partial's full size.
    PartialRecord record;
    record.url = Item().enclosure.url;
    record.etag = QStringLiteral("\"v1\"");
    record.length = kSize;
    ASSERT_TRUE(PartialRecord::Save(partial, record));
    ASSERT_EQ(Download(), EpisodeDownload::Outcome::Succeeded) << status.toStdString();
    // The range starts at 600000, one past the last byte, so it asks for nothing. HTTP has status
    // 416 for such a range, and no body byte is sent before the file is finished.
    EXPECT_EQ(server.RangeHeaders().back().first, "bytes=" + std::to_string(kSize) + "-");
    EXPECT_EQ(server.BodyBytesSent(), 0);
    EXPECT_EQ(Sha(Read(target)), Sha(QByteArray::fromStdString(original)));
    EXPECT_EQ(FolderFiles(), QStringList {QStringLiteral("Show 12_ Intro.mp3")});
}

TEST_F(ResumeTest, AfterThreeRetriesItFailsWithItsCauseAndKeepsWhatCame)
{
    // The cuts lie at 90000, 180000, 270000 and 360000. The first try and three retries use up all
    // four, each bringing 90000 new bytes.
    for (int i = 1; i <= 4; ++i)
        server.AddCut(kCut * i / 2);
    ASSERT_EQ(Download(), EpisodeDownload::Outcome::Failed);
    EXPECT_EQ(retries, 3);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Download failed.\r\nThe connection broke off")))
        << status.toStdString();
    EXPECT_EQ(QFileInfo(device.Host(partial)).size(), 2 * kCut);
    // As much sent as kept, 360000 bytes: no retry fetched a byte twice. The record stays too, so
    // a later download can go on from there.
    EXPECT_EQ(server.BodyBytesSent(), 2 * kCut);
    EXPECT_TRUE(PartialRecord::Load(partial));
}

TEST_F(ResumeTest, WhileARetryWaitsItSaysWhenAndAStopEndsItAtOnce)
{
    server.AddCut(kCut);
    // Built by hand, since Download() waits for the end and this test looks at the pause in the
    // middle.
    EpisodeDownload download(session.Settings(), session.Connections());
    bool done = false;
    JobCallbacks<EpisodeDownload> listener([&](EpisodeDownload&) { done = true; }, {});
    download.SetListener(&listener);
    // Delays are in milliseconds: 60000 shows as 60 s in the status, and the three entries give
    // the "of 3".
    download.SetRetryDelays({60000, 60000, 60000});
    ASSERT_EQ(download.Start(QStringLiteral("Show"), Item()), EpisodeDownload::Begin::Started);
    ASSERT_TRUE(WaitUntil([&] { return download.IsWaitingToRetry(); }));
    EXPECT_EQ(download.StatusText(), QStringLiteral("Connection lost. Trying again in 60 s (1 of 3)..."));
    EXPECT_EQ(download.ReceivedLength(), kCut);
    EXPECT_FALSE(done);
    download.Stop();
    // Checked without a wait: while no transfer runs, Stop calls the listener before it returns.
    // The single request counted below shows that the pending retry was never sent.
    EXPECT_TRUE(done);
    EXPECT_EQ(download.GetOutcome(), EpisodeDownload::Outcome::Cancelled);
    EXPECT_EQ(server.Requests(), 1);
    EXPECT_EQ(QFileInfo(device.Host(partial)).size(), kCut);
}

TEST_F(ResumeTest, StartUpCleanUpKeepsYoungResumablePartialsOnly)
{
    const QString folder = QStringLiteral("\\My Storage\\Podcasts\\Show\\");
    // Writes a partial and, if asked, its record, then dates the record back. The age that counts
    // is that of the record; the partial itself is always fresh.
    const auto make = [&](const QString& name, bool withRecord, int ageDays) {
        device.WriteFile(folder + name, "bytes");
        if (!withRecord)
            return;
        device.WriteFile(PartialRecordPath(folder + name), "{\"url\":\"http://127.0.0.1/x\"}");
        // Qt sets file times only on an open file. ReadWrite opens it without cutting it to
        // nothing.
        QFile record(device.Host(PartialRecordPath(folder + name)));
        ASSERT_TRUE(record.open(QIODevice::ReadWrite));
        ASSERT_TRUE(record.setFileTime(
            QDateTime::currentDateTimeUtc().addDays(-ageDays), QFileDevice::FileModificationTime));
    };
    // The limit comes from the loaded settings and has to lie between the two ages: 1 day stays, 8
    // days go. bare.qdl goes for want of a record, and gone.qdl's record goes because it has no
    // partial.
    make(QStringLiteral("young.qdl"), true, 1);
    make(QStringLiteral("old.qdl"), true, 8);
    make(QStringLiteral("bare.qdl"), false, 0);
    make(QStringLiteral("busy.qdl"), false, 0);
    device.WriteFile(PartialRecordPath(folder + QStringLiteral("gone.qdl")), "{}");
    // Held until the test ends, so the clean-up meets a locked partial. busy.qdl stays although it
    // has no record, and the lock's own file stays beside it.
    PartialFileLock busy;
    ASSERT_EQ(busy.Acquire(folder + QStringLiteral("busy.qdl")), PartialFileLock::Take::Held);

    RemoveDownloadLeftovers(QStringLiteral("\\My Storage\\Podcasts"),
        int(CSettings::GetKeepPartialDays(session.Settings().Store())));
    EXPECT_EQ(FolderFiles(),
        (QStringList {QStringLiteral("busy.qdl"), QStringLiteral("busy.qdl.lock"),
            QStringLiteral("young.qdl"), QStringLiteral("young.qdl.resume")}));
}
