// SPDX-License-Identifier: MIT
#include "net/HttpTransfer.h"

#include "helpers/LoopbackServer.h"
#include "helpers/MessageRecorder.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "platform/ErrorCodes.h"
#include "platform/Registry.h"
#include "platform/Trace.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace platform;

namespace {

const QString kDestination = QStringLiteral("\\My Documents\\Podcasts\\Show\\episode.mp3");

std::string Payload(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// Serves the body in pieces of 4000 bytes, with or without a length; the
// connection drops once stopAfter bytes are out.
void ServeInPieces(httplib::Response& res, std::shared_ptr<std::string> body, bool withLength,
    size_t stopAfter = std::string::npos)
{
    auto piece = [body, stopAfter](size_t offset, httplib::DataSink& sink) {
        if (offset >= stopAfter)
            return false;
        const size_t end = std::min({body->size(), offset + 4000, stopAfter});
        sink.write(body->data() + offset, end - offset);
        return true;
    };
    if (withLength) {
        res.set_content_provider(body->size(), "application/octet-stream",
            [piece](size_t offset, size_t, httplib::DataSink& sink) { return piece(offset, sink); });
        return;
    }
    res.set_chunked_content_provider(
        "application/octet-stream", [body, piece](size_t offset, httplib::DataSink& sink) {
            if (offset >= body->size()) {
                sink.done();
                return true;
            }
            return piece(offset, sink);
        });
}

class HttpTransferTest : public ::testing::Test {
protected:
    // Runs one transfer to its end; true when the done message came.
    bool Run(const QString& url, const QString& destination = kDestination, int timeoutMs = 10000)
    {
        transfer.SetOwnerWindow(recorder.Handle());
        if (!transfer.Start(url, destination, timeoutMs))
            return false;
        return Finish();
    }

    bool Finish()
    {
        const bool done = recorder.WaitFor(WM_DOWNLOAD_DONE, 20000);
        transfer.Wait();
        // Anything the worker posted has been queued by now.
        QCoreApplication::processEvents();
        return done;
    }

    QString Host(const QString& device = kDestination) const { return device_.Host(device); }
    QByteArray Saved(const QString& device = kDestination) const
    {
        QFile f(Host(device));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool Exists(const QString& device = kDestination) const { return QFileInfo::exists(Host(device)); }

    // Checks the messages of one run: progress first, then exactly one done
    // message, last, carrying the result; all of them name the transfer.
    void ExpectMessages(WPARAM doneParam, int minProgress)
    {
        const auto& messages = recorder.Messages();
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.last().message, WM_DOWNLOAD_DONE);
        EXPECT_EQ(messages.last().wParam, doneParam);
        EXPECT_EQ(recorder.Count(WM_DOWNLOAD_DONE), 1);
        EXPECT_GE(recorder.Count(WM_DOWNLOAD_FEED_STATUS), minProgress);
        for (const auto& m : messages) {
            EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(&transfer));
            if (m.message == WM_DOWNLOAD_FEED_STATUS) {
                EXPECT_EQ(m.wParam, WPARAM(transfer.GetContentLength()));
            }
        }
    }

    ScopedEnv noProxy_ {"no_proxy", "127.0.0.1"};
    TempDevice device_;
    LoopbackServer server;
    MessageRecorder recorder;
    HttpTransfer transfer;
};

// --- 200 with and without a length ------------------------------------------

class BodyTest : public HttpTransferTest, public ::testing::WithParamInterface<bool> { };

TEST_P(BodyTest, SavesTheWholeBodyAndReportsEachBlockThenDoneOnce)
{
    const bool withLength = GetParam();
    auto body = std::make_shared<std::string>(Payload(100000));
    server.Http().Get("/feed",
        [&](const httplib::Request&, httplib::Response& res) { ServeInPieces(res, body, withLength); });
    ASSERT_TRUE(server.Start());

    ASSERT_TRUE(Run(server.Url("/feed")));
    EXPECT_TRUE(transfer.Succeeded());
    EXPECT_FALSE(transfer.IsAborted());
    EXPECT_FALSE(transfer.IsTimedOut());
    EXPECT_EQ(transfer.GetLastErrorCode(), ERROR_SUCCESS);
    EXPECT_EQ(transfer.GetStatusCode(), 200);
    EXPECT_EQ(transfer.GetContentLength(), withLength ? 100000 : 0);
    EXPECT_EQ(transfer.GetReceivedLength(), 100000);
    EXPECT_EQ(Saved(), QByteArray::fromStdString(*body));
    ExpectMessages(100000, (100000 + 1023) / 1024);
}

INSTANTIATE_TEST_SUITE_P(Length, BodyTest, ::testing::Values(true, false),
    [](const auto& info) { return info.param ? "WithLength" : "Chunked"; });

// --- answers that are not the document ----------------------------------------

struct RefusedCase {
    const char* name;
    int status;
    const char* body;
};

class RefusedTest : public HttpTransferTest, public ::testing::WithParamInterface<RefusedCase> { };

TEST_P(RefusedTest, LeavesNoFileEvenWhenOneExistedBefore)
{
    const RefusedCase c = GetParam();
    server.Http().Get("/feed", [&](const httplib::Request&, httplib::Response& res) {
        res.status = c.status;
        res.set_content(c.body, "text/html");
    });
    ASSERT_TRUE(server.Start());
    device_.WriteFile(kDestination, "the old episode");

    ASSERT_TRUE(Run(server.Url("/feed")));
    EXPECT_FALSE(transfer.Succeeded());
    EXPECT_EQ(transfer.GetStatusCode(), c.status);
    EXPECT_FALSE(Exists());
    ExpectMessages(0, 0);
    // Not a storage failure, so the download screen does not blame the card.
    EXPECT_NE(transfer.GetLastErrorCode(), ERROR_GEN_FAILURE);
    EXPECT_NE(transfer.GetLastErrorCode(), ERROR_DEVICE_REMOVED);
}

INSTANTIATE_TEST_SUITE_P(Status, RefusedTest,
    ::testing::Values(RefusedCase {"Forbidden", 403, "<html><body>Forbidden</body></html>"},
        RefusedCase {"NotFound", 404, "<html><body>Not Found</body></html>"},
        RefusedCase {"ServerError", 500, "oops"}, RefusedCase {"EmptyBody", 200, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- redirects ----------------------------------------------------------------

class RedirectTest : public HttpTransferTest, public ::testing::WithParamInterface<int> { };

TEST_P(RedirectTest, FollowsEveryRedirectKindUpToTen)
{
    const int hops = GetParam();
    static const int kCodes[] = {301, 302, 303, 307, 308};
    server.Http().Get(R"(/hop/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        const int left = std::stoi(req.matches[1]);
        if (left == 0) {
            res.set_content("<rss/>", "application/rss+xml");
            return;
        }
        res.status = kCodes[left % 5];
        res.set_header("Location", "/hop/" + std::to_string(left - 1));
        res.set_content("moved", "text/plain"); // a redirect's own body is never saved
    });
    ASSERT_TRUE(server.Start());

    ASSERT_TRUE(Run(server.Url(QStringLiteral("/hop/%1").arg(hops))));
    const bool allowed = hops <= 10;
    EXPECT_EQ(transfer.Succeeded(), allowed);
    EXPECT_EQ(Saved(), allowed ? QByteArray("<rss/>") : QByteArray());
    EXPECT_EQ(Exists(), allowed);
    EXPECT_EQ(server.Hits(), allowed ? hops + 1 : 11);
}

INSTANTIATE_TEST_SUITE_P(Hops, RedirectTest, ::testing::Values(5, 10, 11));

// --- bodies that break off ------------------------------------------------------

class CutOffTest : public HttpTransferTest, public ::testing::WithParamInterface<bool> { };

TEST_P(CutOffTest, FailsAndRemovesTheTruncatedFile)
{
    const bool withLength = GetParam();
    auto body = std::make_shared<std::string>(Payload(50000));
    server.Http().Get("/episode", [&](const httplib::Request&, httplib::Response& res) {
        ServeInPieces(res, body, withLength, 20000);
    });
    ASSERT_TRUE(server.Start());

    ASSERT_TRUE(Run(server.Url("/episode")));
    EXPECT_FALSE(transfer.Succeeded());
    EXPECT_GT(transfer.GetReceivedLength(), 0);
    EXPECT_LT(transfer.GetReceivedLength(), 50000);
    EXPECT_FALSE(Exists());
    ExpectMessages(0, 1);
    EXPECT_EQ(transfer.GetLastErrorCode(), ERROR_INTERNET_CONNECTION_ABORTED);
}

INSTANTIATE_TEST_SUITE_P(Length, CutOffTest, ::testing::Values(true, false),
    [](const auto& info) { return info.param ? "WithLength" : "Chunked"; });

// --- stalls and time-outs ---------------------------------------------------------

class StallTest : public HttpTransferTest, public ::testing::WithParamInterface<bool> { };

TEST_P(StallTest, ShortTimeOutEndsTheRun)
{
    const bool midBody = GetParam();
    auto body = std::make_shared<std::string>(Payload(10000));
    server.Http().Get("/slow", [&, body, midBody](const httplib::Request&, httplib::Response& res) {
        if (!midBody) {
            server.Stall(15000);
            res.set_content(*body, "application/octet-stream");
            return;
        }
        res.set_content_provider(body->size(), "application/octet-stream",
            [&, body](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0)
                    return server.Stall(15000) && false;
                sink.write(body->data(), 3000);
                return true;
            });
    });
    ASSERT_TRUE(server.Start());

    ASSERT_TRUE(Run(server.Url("/slow"), kDestination, 300));
    EXPECT_FALSE(transfer.Succeeded());
    EXPECT_TRUE(transfer.IsTimedOut());
    // Waiting for a block that never comes aborts the run as well.
    EXPECT_EQ(transfer.IsAborted(), midBody);
    EXPECT_EQ(transfer.GetLastErrorCode(), ERROR_INTERNET_TIMEOUT);
    EXPECT_FALSE(Exists());
    ExpectMessages(0, midBody ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Where, StallTest, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "MidBody" : "BeforeHeaders"; });

TEST_F(HttpTransferTest, AbortDuringTheReadLoopRemovesThePartialFile)
{
    auto block = std::make_shared<std::string>(Payload(1024));
    server.Http().Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/octet-stream", [&, block](size_t, httplib::DataSink& sink) {
                sink.write(block->data(), block->size());
                return server.Stall(20);
            });
    });
    ASSERT_TRUE(server.Start());

    transfer.SetOwnerWindow(recorder.Handle());
    ASSERT_TRUE(transfer.Start(server.Url("/endless"), kDestination, 10000));
    ASSERT_TRUE(recorder.WaitFor(WM_DOWNLOAD_FEED_STATUS, 10000, 3));
    EXPECT_TRUE(Exists());
    transfer.Abort();
    ASSERT_TRUE(Finish());

    EXPECT_FALSE(transfer.Succeeded());
    EXPECT_TRUE(transfer.IsAborted());
    EXPECT_FALSE(transfer.IsTimedOut());
    EXPECT_FALSE(Exists());
    ExpectMessages(0, 3);
    // Abort after the end changes nothing.
    transfer.Abort();
    EXPECT_TRUE(transfer.IsAborted());
    EXPECT_EQ(recorder.Count(WM_DOWNLOAD_DONE), 1);
}

// A transfer let go of while it runs (its screen closed, the program ended).
class LetGoTest : public HttpTransferTest, public ::testing::WithParamInterface<bool> { };

TEST_P(LetGoTest, AbortsTheRunAndWaitsForItsThread)
{
    const bool destroy = GetParam();
    auto block = std::make_shared<std::string>(Payload(1024));
    // Stops by itself after about ten seconds, so a run that was not aborted
    // ends too, as cut off.
    server.Http().Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/octet-stream", [&, block](size_t offset, httplib::DataSink& sink) {
                if (offset >= 512 * block->size())
                    return false;
                sink.write(block->data(), block->size());
                return server.Stall(20);
            });
    });
    ASSERT_TRUE(server.Start());
    TraceCapture trace;

    auto running = std::make_unique<HttpTransfer>();
    running->SetOwnerWindow(recorder.Handle());
    ASSERT_TRUE(running->Start(server.Url("/endless"), kDestination, 10000));
    ASSERT_TRUE(recorder.WaitFor(WM_DOWNLOAD_FEED_STATUS, 10000, 3));
    if (destroy) {
        running.reset();
    } else {
        running->Reset();
        EXPECT_FALSE(running->IsRunning());
        EXPECT_FALSE(running->IsAborted());
        EXPECT_EQ(running->GetReceivedLength(), 0);
    }
    // The worker has ended by now: its file is gone and its done message queued.
    EXPECT_FALSE(Exists());
    ASSERT_TRUE(recorder.WaitFor(WM_DOWNLOAD_DONE, 5000));
    EXPECT_EQ(recorder.Count(WM_DOWNLOAD_DONE), 1);
    EXPECT_EQ(recorder.Messages().last().wParam, WPARAM(0));
    const QStringList ends = trace.Lines().filter(QStringLiteral("[HttpTransfer::Run]"));
    ASSERT_EQ(ends.size(), 1);
    EXPECT_TRUE(ends[0].endsWith(QStringLiteral(" : aborted\r\n"))) << ends[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(How, LetGoTest, ::testing::Values(true, false),
    [](const auto& info) { return info.param ? "Destroyed" : "Reset"; });

TEST_F(HttpTransferTest, SizeLimitStopsEarlyAndSucceeds)
{
    constexpr std::uint32_t kLimit = 1048576;
    auto body = std::make_shared<std::string>(Payload(5000000));
    server.Http().Get(
        "/opml", [&](const httplib::Request&, httplib::Response& res) { ServeInPieces(res, body, true); });
    ASSERT_TRUE(server.Start());

    transfer.SetSizeLimit(kLimit);
    ASSERT_TRUE(Run(server.Url("/opml")));
    EXPECT_TRUE(transfer.Succeeded());
    const QByteArray saved = Saved();
    EXPECT_GT(saved.size(), qsizetype(kLimit));
    EXPECT_LE(saved.size(), qsizetype(kLimit + 1024));
    EXPECT_EQ(saved, QByteArray::fromStdString(body->substr(0, size_t(saved.size()))));
    EXPECT_EQ(transfer.GetReceivedLength(), saved.size());
    ExpectMessages(WPARAM(saved.size()), int(kLimit / 1024));
}

TEST_F(HttpTransferTest, StartIsRefusedUntilReset)
{
    server.Http().Get("/feed", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<rss/>", "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());

    transfer.SetOwnerWindow(recorder.Handle());
    ASSERT_TRUE(transfer.Start(server.Url("/feed"), kDestination, 10000));
    EXPECT_FALSE(transfer.Start(server.Url("/feed"), QStringLiteral("\\My Documents\\other.xml"), 10000));
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(transfer.IsRunning()); // the ended thread is still held
    EXPECT_FALSE(transfer.Start(server.Url("/feed"), QStringLiteral("\\My Documents\\other.xml"), 10000));
    EXPECT_EQ(server.Hits(), 1);
    EXPECT_EQ(recorder.Count(WM_DOWNLOAD_DONE), 1);
    EXPECT_FALSE(Exists(QStringLiteral("\\My Documents\\other.xml")));

    transfer.Reset();
    EXPECT_FALSE(transfer.IsRunning());
    EXPECT_EQ(transfer.GetReceivedLength(), 0);
    recorder.Clear();
    ASSERT_TRUE(Run(server.Url("/feed"), QStringLiteral("\\My Documents\\other.xml")));
    EXPECT_TRUE(transfer.Succeeded());
    EXPECT_EQ(Saved(QStringLiteral("\\My Documents\\other.xml")), QByteArray("<rss/>"));
    EXPECT_EQ(server.Hits(), 2);
}

// --- URLs that are never fetched ------------------------------------------------------

class RejectedUrlTest : public HttpTransferTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(RejectedUrlTest, FailsWithoutAnyTraffic)
{
    server.Http().Get(R"(/.*)",
        [](const httplib::Request&, httplib::Response& res) { res.set_content("served", "text/plain"); });
    ASSERT_TRUE(server.Start());
    const QString url = QString::fromLatin1(GetParam()).arg(server.Port());

    ASSERT_TRUE(Run(url));
    EXPECT_FALSE(transfer.Succeeded());
    EXPECT_EQ(transfer.GetLastErrorCode(), ERROR_INTERNET_INVALID_URL);
    EXPECT_EQ(server.Hits(), 0);
    EXPECT_FALSE(Exists());
    ExpectMessages(0, 0);
}

INSTANTIATE_TEST_SUITE_P(Urls, RejectedUrlTest,
    ::testing::Values("http://localhost:%1/feed", // a host name without a dot
        "127.0.0.1:%1/feed", "file:///etc/hostname?%1", "ftp://127.0.0.1:%1/feed"));

// --- the destination cannot take the body ---------------------------------------------

TEST_F(HttpTransferTest, FullStorageIsReportedAsAStorageError)
{
    auto body = std::make_shared<std::string>(Payload(300000));
    server.Http().Get(
        "/episode", [&](const httplib::Request&, httplib::Response& res) { ServeInPieces(res, body, true); });
    ASSERT_TRUE(server.Start());

    // A device that is always full; the transfer must not remove it either.
    transfer.SetOwnerWindow(recorder.Handle());
    ASSERT_TRUE(transfer.StartToHostPath(server.Url("/episode"), QStringLiteral("/dev/full"), 10000));
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(transfer.Succeeded());
    EXPECT_EQ(transfer.GetLastErrorCode(), ERROR_DISK_FULL);
    EXPECT_EQ(transfer.GetReceivedLength(), 0);
    struct stat st { };
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ExpectMessages(0, 0);
}

TEST_F(HttpTransferTest, WriteFailureMidwayRemovesTheFile)
{
    auto body = std::make_shared<std::string>(Payload(300000));
    server.Http().Get(
        "/episode", [&](const httplib::Request&, httplib::Response& res) { ServeInPieces(res, body, true); });
    ASSERT_TRUE(server.Start());

    // The process may write files of at most 64 KiB: the kernel refuses the rest.
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 65536;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool done = Run(server.Url("/episode"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    ASSERT_TRUE(done);
    EXPECT_FALSE(transfer.Succeeded());
    EXPECT_EQ(transfer.GetLastErrorCode(), ERROR_DISK_FULL);
    EXPECT_LE(transfer.GetReceivedLength(), 65536);
    EXPECT_FALSE(Exists());
    ExpectMessages(0, 0);
}

TEST_F(HttpTransferTest, MissingStorageCardIsReportedAsRemovedAndNotCreated)
{
    server.Http().Get("/episode",
        [](const httplib::Request&, httplib::Response& res) { res.set_content("audio", "audio/mpeg"); });
    ASSERT_TRUE(server.Start());
    const QString onCard = QStringLiteral("\\Storage Card\\Podcasts\\Show\\episode.mp3");

    ASSERT_TRUE(Run(server.Url("/episode"), onCard));
    EXPECT_FALSE(transfer.Succeeded());
    EXPECT_EQ(transfer.GetLastErrorCode(), ERROR_DEVICE_REMOVED);
    EXPECT_FALSE(QFileInfo::exists(Host(QStringLiteral("\\Storage Card"))));
    ExpectMessages(0, 0);
}

// --- HTTPS ------------------------------------------------------------------------------

class HttpsTest : public ::testing::TestWithParam<bool> { };

TEST_P(HttpsTest, SelfSignedCertificateIsAcceptedOnlyWhenTrusted)
{
    const bool trusted = GetParam();
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
            QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
            QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
            QStringLiteral("-out"), cert});
    const bool finished = openssl.waitForFinished(30000);
    const int rc = finished && openssl.exitStatus() == QProcess::NormalExit ? openssl.exitCode() : -1;
    ASSERT_EQ(rc, 0) << "openssl could not make a certificate: " << openssl.readAll().toStdString();

    ScopedEnv noProxy("no_proxy", "127.0.0.1");
    TempDevice device;
    LoopbackServer server(cert, key);
    server.Http().Get("/feed", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<rss/>", "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.Url("/feed").startsWith(QLatin1String("https://")));

    HttpTransfer transfer;
    if (trusted)
        transfer.SetCaFile(cert);
    ASSERT_TRUE(transfer.Start(server.Url("/feed"), kDestination, 10000));
    ASSERT_TRUE(transfer.Wait(20000));
    EXPECT_EQ(transfer.Succeeded(), trusted);
    EXPECT_EQ(QFileInfo::exists(device.Host(kDestination)), trusted);
    EXPECT_EQ(transfer.GetLastErrorCode(), trusted ? ERROR_SUCCESS : ERROR_INTERNET_SEC_CERT_ERRORS);
    // Refused during the handshake: no request reached the server.
    EXPECT_EQ(server.Hits(), trusted ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Trust, HttpsTest, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "Trusted" : "Untrusted"; });

// --- what goes over the wire -------------------------------------------------------------

TEST_F(HttpTransferTest, CredentialsInTheUrlBecomeBasicAuthAndNeverATraceLine)
{
    server.Http().Get(R"(/private/(\w+))", [](const httplib::Request& req, httplib::Response& res) {
        // "listener:s3cr3t-pw" in base64
        if (req.get_header_value("Authorization") != "Basic bGlzdGVuZXI6czNjcjN0LXB3") {
            res.status = 401;
            return;
        }
        if (req.matches[1] == "gone") {
            res.status = 404;
            return;
        }
        res.set_content("<rss/>", "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());
    const QString base = QStringLiteral("http://listener:s3cr3t-pw@127.0.0.1:%1/private/").arg(server.Port());

    TraceCapture trace;
    ASSERT_TRUE(Run(base + QStringLiteral("feed")));
    EXPECT_TRUE(transfer.Succeeded());
    EXPECT_EQ(Saved(), QByteArray("<rss/>"));

    transfer.Reset();
    ASSERT_TRUE(Run(base + QStringLiteral("gone")));
    EXPECT_FALSE(transfer.Succeeded());
    EXPECT_EQ(transfer.GetStatusCode(), 404);
    EXPECT_FALSE(transfer.GetErrorText().contains(QLatin1String("s3cr3t")));

    ASSERT_FALSE(trace.Lines().isEmpty());
    for (const QString& line : trace.Lines())
        EXPECT_FALSE(line.contains(QLatin1String("s3cr3t"))) << qPrintable(line);
}

class UserAgentTest : public HttpTransferTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(UserAgentTest, ComesFromTheRegistryAndSkipsCaches)
{
    const QString agent = QString::fromLatin1(GetParam());
    const QString key = QStringLiteral("Security\\Internet Explorer\\User Agent");
    if (agent.isEmpty())
        Registry::Instance().DeleteValue(Hive::LocalMachine, key, QStringLiteral("CustomBase"));
    else
        Registry::Instance().SetString(Hive::LocalMachine, key, QStringLiteral("CustomBase"), agent);
    const QString expected = agent.isEmpty() ? QStringLiteral("Quorvex/1.0") : agent;

    std::string seenAgent, seenCache;
    server.Http().Get("/feed", [&](const httplib::Request& req, httplib::Response& res) {
        seenAgent = req.get_header_value("User-Agent");
        seenCache = req.get_header_value("Cache-Control");
        res.set_content("<rss/>", "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());

    TraceCapture trace;
    ASSERT_TRUE(Run(server.Url("/feed")));
    EXPECT_EQ(QString::fromStdString(seenAgent), expected);
    EXPECT_EQ(seenCache, "no-cache");
    EXPECT_TRUE(trace.Contains(QStringLiteral("User Agent : %1\r\n").arg(expected)));
}

INSTANTIATE_TEST_SUITE_P(Agent, UserAgentTest, ::testing::Values("TestAgent/2.5 (loopback)", ""),
    [](const auto& info) { return *info.param ? "FromRegistry" : "Default"; });

TEST_F(HttpTransferTest, UsesTheProxyOfTheEnvironment)
{
    std::string target, host;
    server.Http().Get(R"(.*)", [&](const httplib::Request& req, httplib::Response& res) {
        target = req.target;
        host = req.get_header_value("Host");
        res.set_content("<rss/>", "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());
    ScopedEnv proxy("http_proxy", server.Url(QString()).toLatin1());

    // The name is never looked up: only the proxy on 127.0.0.1 is contacted.
    ASSERT_TRUE(Run(QStringLiteral("http://feeds.example.invalid/show.xml")));
    EXPECT_TRUE(transfer.Succeeded());
    EXPECT_EQ(host, "feeds.example.invalid");
    EXPECT_EQ(target, "http://feeds.example.invalid/show.xml");
    EXPECT_EQ(server.Hits(), 1);
}

} // namespace
