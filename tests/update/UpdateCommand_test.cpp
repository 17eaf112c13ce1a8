// SPDX-License-Identifier: MIT
#include "helpers/CliProcess.h"
#include "helpers/LoopbackServer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"

#include <QFile>

#include <gtest/gtest.h>

#ifdef PODCASTS_CLI

namespace {

const QString kXml = QStringLiteral("\\Program Files\\Podcasts\\xml\\");

QByteArray ReadHost(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The command routes the run's messages the way the update screen does: the
// same counts, the same closing text, the channel's feed on disk and the
// invalid marker gone from the saved subscription file.
TEST(UpdateCommand, UpdatesEveryChannelAndSavesTheSubscriptions)
{
    TempDevice device;
    const ScopedEnv root("PODCASTS_DEVICE_ROOT", device.Root().toUtf8());
    LoopbackServer server;
    const std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Fine</title>"
                             "<item><title>One</title></item></channel></rss>";
    server.Http().Get("/ok",
        [&](const httplib::Request&, httplib::Response& r) { r.set_content(feed, "application/rss+xml"); });
    server.Http().Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
    ASSERT_TRUE(server.Start());
    device.WriteFile(kXml + QStringLiteral("Podcasts.opml"),
        ("<?xml version=\"1.0\"?><opml version=\"1.1\"><head><title>t</title></head><body>"
         "<outline title=\"Fine\" text=\"Fine\" xmlUrl=\""
            + server.Url(QStringLiteral("/ok")).toUtf8()
            + "\" tobrinFlag=\"invalid;sync;\"/>"
              "<outline title=\"Gone\" text=\"Gone\" xmlUrl=\""
            + server.Url(QStringLiteral("/missing")).toUtf8()
            + "\" tobrinFlag=\"invalid;\"/>"
              "</body></opml>"));

    const CliRun run
        = RunProgram(QStringLiteral(PODCASTS_CLI), {QStringLiteral("update"), QStringLiteral("--all")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1) << "one channel of two failed";
    // The closing text, then the summary: the bytes are the one feed's.
    EXPECT_EQ(run.out,
        QByteArray(
            "1/2 channel(s) updated.\n\nSelect Done to continue.\n1 changed, 0 unchanged (not modified), "
            "1 failed, ")
            + QByteArray::number(qsizetype(feed.size())) + " bytes received\n");
    // The cause of the failure is one more line on standard error.
    EXPECT_TRUE(run.err.contains("\nGone: The server answered 404 Not Found\n")) << run.err.constData();
    // Without a terminal the status goes to standard error one line per change.
    EXPECT_TRUE(run.err.contains("Connection successful.")) << run.err.constData();
    EXPECT_TRUE(run.err.contains("channel(s) updating... Updating channel name: Gone"))
        << run.err.constData();
    EXPECT_EQ(server.Hits(), 2);

    EXPECT_EQ(ReadHost(device.Host(kXml + QStringLiteral("Fine.xml"))), QByteArray::fromStdString(feed));
    EXPECT_FALSE(QFile::exists(device.Host(kXml + QStringLiteral("Gone.xml"))));
    EXPECT_FALSE(QFile::exists(device.Host(kXml + QStringLiteral("_temp_.xml"))));
    const QByteArray saved = ReadHost(device.Host(kXml + QStringLiteral("Podcasts.opml")));
    EXPECT_TRUE(saved.contains("tobrinFlag=\"sync;\"")) << saved.constData();
    EXPECT_TRUE(saved.contains("tobrinFlag=\"invalid;\"")) << "a failure keeps the marker";
}

#endif
