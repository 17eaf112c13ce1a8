// SPDX-License-Identifier: MIT
// podcasts-cli as a user runs it, on a device root of its own.
#include "helpers/CliProcess.h"
#include "helpers/LoopbackServer.h"
#include "helpers/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CliOnADevice : public ::testing::Test {
protected:
    CliRun Cli(const QStringList& args) { return RunProgram(QStringLiteral(PODCASTS_CLI), args); }
    QString SubscriptionFile() const
    {
        return m_root.filePath(QStringLiteral("Program Files/Podcasts/xml/Podcasts.opml"));
    }
    void WriteSubscriptions(const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(SubscriptionFile()).absolutePath());
        QFile file(SubscriptionFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir m_root;
    ScopedEnv m_env {"PODCASTS_DEVICE_ROOT", m_root.path().toUtf8()};
};

} // namespace

TEST_F(CliOnADevice, ADamagedSubscriptionFileIsReportedAndKeptAside)
{
    QByteArray body;
    for (int i = 1; i <= 50; ++i) {
        if (i == 25)
            body += '\0';
        body += "<outline title=\"Channel " + QByteArray::number(i) + "\" xmlUrl=\"http://example.org/"
            + QByteArray::number(i) + ".xml\"/>\n";
    }
    const QByteArray damaged = "<opml version=\"1.1\"><head/><body>\n" + body + "</body></opml>\n";
    WriteSubscriptions(damaged);

    const CliRun list = Cli({QStringLiteral("list")});
    ASSERT_TRUE(list.finished);
    EXPECT_EQ(list.exitCode, 0) << list.err.constData();
    EXPECT_TRUE(list.err.contains("damaged: 24 channel(s) could be read")) << list.err.constData();
    EXPECT_EQ(list.out.count('\n'), 24) << list.out.constData();
    const QStringList copies
        = QFileInfo(SubscriptionFile()).absoluteDir().entryList({QStringLiteral("Podcasts.opml.damaged-*")});
    ASSERT_EQ(copies.size(), 1);
    // A read-only command leaves the user's file as it was.
    QFile file(SubscriptionFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
}

TEST_F(CliOnADevice, ControlCharactersInTitlesCannotForgeLines)
{
    WriteSubscriptions(
        "<opml version=\"1.1\"><head/><body>"
        "<outline title=\"Evil&#10;new      FAKE\tchannel\" xmlUrl=\"http://example.org/a&#13;b\"/>"
        "<outline title=\"CSI &#155;31m red\" xmlUrl=\"http://example.org/c\"/>"
        "</body></opml>");
    const CliRun list = Cli({QStringLiteral("list")});
    ASSERT_TRUE(list.finished);
    EXPECT_EQ(list.exitCode, 0) << list.err.constData();
    EXPECT_EQ(list.out.count('\n'), 2) << list.out.constData();
    EXPECT_TRUE(list.out.contains("Evil\\nnew")) << list.out.constData();
    EXPECT_TRUE(list.out.contains("a\\rb"));
    EXPECT_TRUE(list.out.contains("CSI \\x9b31m"));
    EXPECT_FALSE(list.out.contains("\xc2\x9b"));
    // JSON keeps the real text, escaped by JSON's own rules.
    const CliRun json = Cli({QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_TRUE(json.out.contains("Evil\\nnew")) << json.out.constData();
}

TEST_F(CliOnADevice, ADamagedSettingsStoreIsReportedByAReadOnlyCommandAndKeptAside)
{
    ASSERT_EQ(Cli({QStringLiteral("player"), QStringLiteral("my-player \"%1\"")}).exitCode, 0);
    const QString store = m_root.filePath(QStringLiteral("Windows/registry.json"));
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    ASSERT_TRUE(file.resize(whole.size() / 2));
    file.close();

    const CliRun list = Cli({QStringLiteral("list")});
    EXPECT_EQ(list.exitCode, 0) << list.err.constData();
    EXPECT_TRUE(list.err.contains("The settings store was damaged")) << list.err.constData();
    EXPECT_EQ(QDir(m_root.filePath(QStringLiteral("Windows")))
                  .entryList({QStringLiteral("registry.json.damaged-*")}, QDir::Files)
                  .size(),
        1);
    // The player chosen before the damage comes back from the previous copy
    // (one save behind: the type written last may still have its old command).
    EXPECT_TRUE(Cli({QStringLiteral("player")}).out.contains(".mp3\tmy-player \"%1\"\n"));
}

// The player command is checked when it is set, and again when it is run for
// one that was written into the store by hand.
TEST_F(CliOnADevice, APlayerCommandWithTheFileInsideAWordIsRefusedWithTheReason)
{
    const QString unsafe = QStringLiteral("sh -c \"echo \\\"%1\\\"\"");
    const CliRun set = Cli({QStringLiteral("player"), unsafe});
    EXPECT_EQ(set.exitCode, 2);
    EXPECT_TRUE(set.err.contains("inside the word echo \"%1\"")) << set.err.constData();
    EXPECT_TRUE(set.err.contains("sh -c '... \"$1\"' sh %1")) << "the safe form is shown";
    EXPECT_EQ(Cli({QStringLiteral("player")}).out, "xdg-open \"%1\"\n") << "nothing changed";

    const QString store = m_root.filePath(QStringLiteral("Windows/registry.json"));
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray json = file.readAll();
    file.close();
    ASSERT_TRUE(json.contains(R"("xdg-open \"%1\"")"));
    json.replace(R"("xdg-open \"%1\"")", R"("sh -c \"echo \\\"%1\\\"\"")");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
    file.close();
    const QString media = m_root.filePath(QStringLiteral("a.mp3"));
    QFile audio(media);
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write("ID3");
    audio.close();
    const CliRun play = Cli({QStringLiteral("play-files"), media});
    EXPECT_EQ(play.exitCode, 1);
    EXPECT_TRUE(play.err.contains("inside the word echo \"%1\"")) << play.err.constData();

    const QString safe = QStringLiteral("sh -c 'exec true \"$1\"' sh %1");
    EXPECT_EQ(Cli({QStringLiteral("player"), safe}).exitCode, 0);
    EXPECT_EQ(Cli({QStringLiteral("player")}).out, (safe + u'\n').toUtf8());
}

TEST_F(CliOnADevice, TenSubscribesAtOnceAllLand)
{
    LoopbackServer server;
    server.Http().Get(R"(/feed/(\d+))", [](const httplib::Request& q, httplib::Response& r) {
        r.set_content("<rss version=\"2.0\"><channel><title>Show " + std::string(q.matches[1])
                + "</title><item><title>x</title></item></channel></rss>",
            "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(Cli({QStringLiteral("list")}).exitCode, 0); // the device, seeded
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 10; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(PODCASTS_CLI),
            {QStringLiteral("subscribe"), server.Url(QStringLiteral("/feed/%1").arg(i))});
        runs.push_back(std::move(p));
    }
    for (auto& p : runs) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
        EXPECT_TRUE(p->readAllStandardOutput().contains("added."));
    }
    const CliRun list = Cli({QStringLiteral("list")});
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(list.out.contains(QStringLiteral("Show %1\t").arg(i).toUtf8()))
            << i << list.out.constData();
    // Each run fetched into a file of its own and left none behind.
    const QStringList temps = QDir(m_root.filePath(QStringLiteral("Program Files/Podcasts/xml")))
                                  .entryList({QStringLiteral("_temp_*")}, QDir::Files);
    EXPECT_TRUE(temps.isEmpty()) << temps.join(u' ').toStdString();
}
