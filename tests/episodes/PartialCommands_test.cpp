// SPDX-License-Identifier: MIT
// download, download --partial and partial as real podcasts-cli processes:
// what one run kept, the next goes on from.
#include "helpers/CliProcess.h"
#include "helpers/LoopbackServer.h"
#include "helpers/RangeServer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#ifdef PODCASTS_CLI

namespace {

// Runs the command-line program as a separate process against two local HTTP servers, one for the
// feed and one for the audio, and checks that an interrupted download can be listed, resumed or
// restarted. The fixture subscribes and lets a first download break off after 150000 of 500000
// bytes, so each test begins with a partial file on disk. The tests then start further processes
// over the same device folder and judge them by exit code, output, files left behind and what the
// audio server recorded. Nothing but that folder and the environment carries state from one run to
// the next.
constexpr std::int64_t kSize = 500 * 1000;
constexpr std::int64_t kCut = kSize * 3 / 10;

CliRun Cli(const QStringList& args) { return RunProgram(QStringLiteral(PODCASTS_CLI), args, 60000); }

class PartialCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Multiplying by 7 alone would repeat every 256 bytes; adding i / 1000 shifts the pattern
        // in each block of 1000. Bytes joined at a wrong offset therefore change the hash. At i =
        // 1000 the value is 7001 & 0xff = 89.
        for (std::int64_t i = 0; i < kSize; ++i)
            media.push_back(char((i * 7 + i / 1000) & 0xff));
        mediaServer.SetFile(media, "\"m1\"");
        mediaServer.AddCut(kCut);
        ASSERT_TRUE(mediaServer.Start());
        // The handler builds the enclosure address when the request comes in, by which time the
        // audio server is already running.
        feeds.Http().Get("/feed.xml", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                QStringLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Show</title>"
                               "<item><title>Long one</title><enclosure url=\"%1\" type=\"audio/mpeg\" "
                               "length=\"%2\"/></item></channel></rss>")
                    .arg(mediaServer.Url(QStringLiteral("/long.mp3")))
                    .arg(kSize)
                    .toStdString(),
                "application/rss+xml");
        });
        ASSERT_TRUE(feeds.Start());
        ASSERT_EQ(Cli({QStringLiteral("subscribe"), feeds.Url(QStringLiteral("/feed.xml"))}).exitCode, 0);
        // The first try breaks off at 30% and, without retries, keeps what came.
        const CliRun first = Cli(
            {QStringLiteral("download"), QStringLiteral("-q"), QStringLiteral("Show"), QStringLiteral("1")});
        ASSERT_EQ(first.exitCode, 1);
        ASSERT_TRUE(first.out.startsWith("Download failed.\nThe connection broke off"))
            << first.out.constData();
    }

    QString Folder() const { return device.Root() + QStringLiteral("/My Storage/Podcasts/Show"); }
    QByteArray Sha(const QString& hostPath) const
    {
        // A file that cannot be opened gives an empty array, which never equals a 32-byte SHA-256
        // digest, so the comparison in the test fails as it should.
        QFile f(hostPath);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    }

    // Members are built in the order declared: the device has to come before root, whose
    // initialiser asks it for its path. Destruction runs the other way, so the servers go before
    // the folder does.
    TempDevice device;
    ScopedEnv root {"PODCASTS_DEVICE_ROOT", QFile::encodeName(device.Root())};
    // Keeps requests to the loopback servers from going through a proxy set on the machine.
    ScopedEnv noProxy {"no_proxy", "127.0.0.1"};
    ScopedEnv noRetries {"PODCASTS_RETRY_DELAYS_MS", "none"};
    std::string media;
    RangeServer mediaServer;
    LoopbackServer feeds;
};

struct ResumeCase {
    const char* name;
    QStringList args;
    const char* range; ///< the Range header of the second request
    std::int64_t sent; ///< body bytes in all
};

// Inherits the fixture's SetUp, so each parameter gets its own device, servers and freshly
// interrupted download.
class PartialResume : public PartialCommands, public ::testing::WithParamInterface<ResumeCase> { };

} // namespace

TEST_F(PartialCommands, PartialListsWhatAStoppedDownloadKept)
{
    const CliRun json = Cli({QStringLiteral("partial"), QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.constData();
    const QJsonArray rows = QJsonDocument::fromJson(json.out).array();
    // Output that is not valid JSON parses to an empty array, so this also stops the test before
    // rows[0] is touched.
    ASSERT_EQ(rows.size(), 1) << json.out.constData();
    const QJsonObject row = rows[0].toObject();
    EXPECT_EQ(row.value(QLatin1String("channel")).toString(), QStringLiteral("Show"));
    EXPECT_EQ(row.value(QLatin1String("title")).toString(), QStringLiteral("Long one"));
    EXPECT_EQ(row.value(QLatin1String("bytes")).toInteger(), kCut);
    EXPECT_EQ(row.value(QLatin1String("length")).toInteger(), kSize);
    // 150000 * 100 / 500000 = 30.
    EXPECT_EQ(row.value(QLatin1String("percent")).toInt(), 30);
    EXPECT_EQ(row.value(QLatin1String("file")).toString(), Folder() + QStringLiteral("/Long one.qdl"));

    const CliRun text = Cli({QStringLiteral("partial")});
    EXPECT_EQ(text.out, QByteArray("Show\tLong one\t150000 of 500000 bytes (30%)\n"));
}

TEST_P(PartialResume, GoesOnFromTheKeptBytesUnlessToldToRestart)
{
    const ResumeCase& c = GetParam();
    const CliRun run = Cli(c.args);
    ASSERT_EQ(run.exitCode, 0) << run.err.constData() << run.out.constData();
    EXPECT_EQ(run.out, QByteArray("Download successful.\n"));
    // One request comes from the download in SetUp and one from the run above, so index 1 below is
    // the request under test.
    ASSERT_EQ(mediaServer.RangeHeaders().size(), 2u);
    EXPECT_EQ(mediaServer.RangeHeaders()[1].first, c.range);
    // Counts both runs: resuming sends 150000 + 350000 = 500000 bytes, while restarting sends
    // 150000 + 500000 = 650000.
    EXPECT_EQ(mediaServer.BodyBytesSent(), c.sent);
    EXPECT_EQ(Sha(Folder() + QStringLiteral("/Long one.mp3")),
        QCryptographicHash::hash(QByteArray::fromStdString(media), QCryptographicHash::Sha256));
    // The partial .qdl file must be gone once the episode is complete, and the listing below must
    // have no row for it.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList {QStringLiteral("Long one.mp3")});
    EXPECT_EQ(Cli({QStringLiteral("partial")}).out, QByteArray());
}

// Bytes 0 to 149999 are on disk, so a resumed request starts at offset 150000 and leaves the end
// open. The --partial case names no show or episode and still has to find the same download.
INSTANTIATE_TEST_SUITE_P(Commands, PartialResume,
    ::testing::Values(ResumeCase {"Download", {"download", "-q", "Show", "1"}, "bytes=150000-", kSize},
        ResumeCase {"DownloadPartial", {"download", "-q", "--partial"}, "bytes=150000-", kSize},
        ResumeCase {"Restart", {"download", "-q", "--restart", "Show", "1"}, "", kCut + kSize}),
    [](const auto& info) { return std::string(info.param.name); });

#endif
