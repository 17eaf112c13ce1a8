// SPDX-License-Identifier: MIT
#include "net/HttpTransfer.h"

#include "helpers/JobRecorder.h"
#include "helpers/LoopbackServer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "helpers/WaitUntil.h"
#include "platform/ErrorCodes.h"
#include "platform/Registry.h"
#include "platform/Trace.h"
#include "settings/CSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace platform;

using Recorder = JobRecorder<HttpTransfer>;
constexpr auto kProgress = Recorder::Kind::Progress;
constexpr auto kFinished = Recorder::Kind::Finished;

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
    // Runs one transfer to its end; true when its end was told.
    bool Run(const QString& url, const QString& destination = kDestination, int timeoutMs = 10000)
    {
        request.listener = &recorder;
        if (!transfer.Start(Req(url, destination, timeoutMs)))
            return false;
        return Finish();
    }

    // The fixture's request for one address; the test set its other fields.
    HttpTransfer::Request Req(const QString& url, const QString& destination, int timeoutMs) const
    {
        HttpTransfer::Request r = request;
        r.url = url;
        r.destination = destination;
        r.timeoutMs = timeoutMs;
        return r;
    }
    void SetValidators(const QString& etag, const QString& lastModified)
    {
        request.etag = etag;
        request.lastModified = lastModified;
    }

    bool Finish()
    {
        const bool done = recorder.WaitFor(kFinished, 20000);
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

    // Checks the reports of one run: progress first, then exactly one end,
    // last, with the result (the bytes when it succeeded, else 0); all of
    // them name the transfer.
    void ExpectMessages(std::int64_t doneBytes, int minProgress)
    {
        const auto& messages = recorder.Reports();
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.last().kind, kFinished);
        EXPECT_EQ(transfer.GetResult().succeeded ? transfer.GetResult().received : 0, doneBytes);
        EXPECT_EQ(recorder.Count(kFinished), 1);
        EXPECT_GE(recorder.Count(kProgress), minProgress);
        for (const auto& m : messages) {
            EXPECT_EQ(m.job, &transfer);
            if (m.kind == kProgress) {
                EXPECT_EQ(m.progress.total, transfer.GetResult().contentLength);
            }
        }
    }

    ScopedEnv noProxy_ {"no_proxy", "127.0.0.1"};
    TempDevice device_;
    TestSession session {device_};
    LoopbackServer server;
    Recorder recorder;
    HttpTransfer::Request request;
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
    EXPECT_TRUE(transfer.GetResult().succeeded);
    EXPECT_FALSE(transfer.GetResult().aborted);
    EXPECT_FALSE(transfer.GetResult().timedOut);
    EXPECT_EQ(transfer.GetResult().error, ERROR_SUCCESS);
    EXPECT_EQ(transfer.GetResult().status, 200);
    EXPECT_EQ(transfer.GetResult().contentLength, withLength ? 100000 : 0);
    EXPECT_EQ(transfer.GetResult().received, 100000);
    EXPECT_EQ(Saved(), QByteArray::fromStdString(*body));
    EXPECT_EQ(transfer.FailureReason(), QString());
    ExpectMessages(100000, (100000 + 1023) / 1024);
}

INSTANTIATE_TEST_SUITE_P(Length, BodyTest, ::testing::Values(true, false),
    [](const auto& info) { return info.param ? "WithLength" : "Chunked"; });

// --- answers that are not the document ----------------------------------------

struct RefusedCase {
    const char* name;
    int status;
    const char* body;
    const char* reason;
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
    EXPECT_FALSE(transfer.GetResult().succeeded);
    EXPECT_EQ(transfer.GetResult().status, c.status);
    EXPECT_FALSE(Exists());
    ExpectMessages(0, 0);
    // Not a storage failure, so the download screen does not blame the card.
    EXPECT_NE(transfer.GetResult().error, ERROR_GEN_FAILURE);
    EXPECT_NE(transfer.GetResult().error, ERROR_DEVICE_REMOVED);
    EXPECT_EQ(transfer.FailureReason(), QString::fromLatin1(c.reason));
}

INSTANTIATE_TEST_SUITE_P(Status, RefusedTest,
    ::testing::Values(RefusedCase {"Forbidden", 403, "<html><body>Forbidden</body></html>",
                          "The server answered 403 Forbidden"},
        RefusedCase {
            "NotFound", 404, "<html><body>Not Found</body></html>", "The server answered 404 Not Found"},
        RefusedCase {"ServerError", 500, "oops", "The server answered 500 Internal Server Error"},
        RefusedCase {"EmptyBody", 200, "", "The server sent an empty answer"}),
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
    EXPECT_EQ(transfer.GetResult().succeeded, allowed);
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
    EXPECT_FALSE(transfer.GetResult().succeeded);
    EXPECT_GT(transfer.GetResult().received, 0);
    EXPECT_LT(transfer.GetResult().received, 50000);
    EXPECT_FALSE(Exists());
    ExpectMessages(0, 1);
    EXPECT_EQ(transfer.GetResult().error, ERROR_INTERNET_CONNECTION_ABORTED);
    EXPECT_TRUE(transfer.FailureReason().startsWith(QLatin1String("The connection broke off after ")))
        << qPrintable(transfer.FailureReason());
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
    EXPECT_FALSE(transfer.GetResult().succeeded);
    EXPECT_TRUE(transfer.GetResult().timedOut);
    // Waiting for a block that never comes aborts the run as well.
    EXPECT_EQ(transfer.GetResult().aborted, midBody);
    EXPECT_EQ(transfer.GetResult().error, ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(transfer.FailureReason(), QStringLiteral("Timed out after 0.3 s"));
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

    request.listener = &recorder;
    ASSERT_TRUE(transfer.Start(Req(server.Url("/endless"), kDestination, 10000)));
    ASSERT_TRUE(recorder.WaitFor(kProgress, 10000, 3));
    EXPECT_TRUE(Exists());
    transfer.Abort();
    ASSERT_TRUE(Finish());

    EXPECT_FALSE(transfer.GetResult().succeeded);
    EXPECT_TRUE(transfer.GetResult().aborted);
    EXPECT_FALSE(transfer.GetResult().timedOut);
    EXPECT_FALSE(Exists());
    ExpectMessages(0, 3);
    // Abort after the end changes nothing.
    transfer.Abort();
    EXPECT_TRUE(transfer.GetResult().aborted);
    EXPECT_EQ(recorder.Count(kFinished), 1);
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
    request.listener = &recorder;
    ASSERT_TRUE(running->Start(Req(server.Url("/endless"), kDestination, 10000)));
    ASSERT_TRUE(recorder.WaitFor(kProgress, 10000, 3));
    if (destroy) {
        running.reset();
    } else {
        running->Reset();
        EXPECT_FALSE(running->IsRunning());
        EXPECT_FALSE(running->GetResult().aborted);
        EXPECT_EQ(running->GetResult().received, 0);
    }
    // The worker has ended by now: its file is gone and its end queued.
    EXPECT_FALSE(Exists());
    if (destroy) {
        // The queued end went with the transfer: no listener hears of a
        // transfer that is gone.
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder.Count(kFinished), 0);
    } else {
        ASSERT_TRUE(recorder.WaitFor(kFinished, 5000));
        EXPECT_EQ(recorder.Count(kFinished), 1);
        EXPECT_EQ(recorder.Reports().last().job, running.get());
        EXPECT_FALSE(running->GetResult().succeeded);
    }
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

    request.sizeLimit = kLimit;
    ASSERT_TRUE(Run(server.Url("/opml")));
    EXPECT_TRUE(transfer.GetResult().succeeded);
    const QByteArray saved = Saved();
    EXPECT_GT(saved.size(), qsizetype(kLimit));
    EXPECT_LE(saved.size(), qsizetype(kLimit + 1024));
    EXPECT_EQ(saved, QByteArray::fromStdString(body->substr(0, size_t(saved.size()))));
    EXPECT_EQ(transfer.GetResult().received, saved.size());
    ExpectMessages(saved.size(), int(kLimit / 1024));
}

TEST_F(HttpTransferTest, StartIsRefusedUntilReset)
{
    server.Http().Get("/feed", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<rss/>", "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());

    request.listener = &recorder;
    ASSERT_TRUE(transfer.Start(Req(server.Url("/feed"), kDestination, 10000)));
    EXPECT_FALSE(
        transfer.Start(Req(server.Url("/feed"), QStringLiteral("\\My Documents\\other.xml"), 10000)));
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(transfer.IsRunning()); // the ended thread is still held
    EXPECT_FALSE(
        transfer.Start(Req(server.Url("/feed"), QStringLiteral("\\My Documents\\other.xml"), 10000)));
    EXPECT_EQ(server.Hits(), 1);
    EXPECT_EQ(recorder.Count(kFinished), 1);
    EXPECT_FALSE(Exists(QStringLiteral("\\My Documents\\other.xml")));

    transfer.Reset();
    EXPECT_FALSE(transfer.IsRunning());
    EXPECT_EQ(transfer.GetResult().received, 0);
    recorder.Clear();
    ASSERT_TRUE(Run(server.Url("/feed"), QStringLiteral("\\My Documents\\other.xml")));
    EXPECT_TRUE(transfer.GetResult().succeeded);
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
    EXPECT_FALSE(transfer.GetResult().succeeded);
    EXPECT_EQ(transfer.GetResult().error, ERROR_INTERNET_INVALID_URL);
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
    request.listener = &recorder;
    HttpTransfer::Request toFull = Req(server.Url("/episode"), QStringLiteral("/dev/full"), 10000);
    toFull.toHostPath = true;
    ASSERT_TRUE(transfer.Start(toFull));
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(transfer.GetResult().succeeded);
    EXPECT_EQ(transfer.GetResult().error, ERROR_DISK_FULL);
    EXPECT_EQ(transfer.FailureReason(), QStringLiteral("No space left on the device"));
    EXPECT_EQ(transfer.GetResult().received, 0);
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
    EXPECT_FALSE(transfer.GetResult().succeeded);
    EXPECT_EQ(transfer.GetResult().error, ERROR_DISK_FULL);
    EXPECT_LE(transfer.GetResult().received, 65536);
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
    EXPECT_FALSE(transfer.GetResult().succeeded);
    EXPECT_EQ(transfer.GetResult().error, ERROR_DEVICE_REMOVED);
    EXPECT_EQ(transfer.FailureReason(), QStringLiteral("The storage was removed"));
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
    HttpTransfer::Request request;
    request.url = server.Url("/feed");
    request.destination = kDestination;
    request.timeoutMs = 10000;
    if (trusted)
        request.caFile = cert;
    ASSERT_TRUE(transfer.Start(request));
    ASSERT_TRUE(transfer.Wait(20000));
    EXPECT_EQ(transfer.GetResult().succeeded, trusted);
    EXPECT_EQ(QFileInfo::exists(device.Host(kDestination)), trusted);
    EXPECT_EQ(transfer.GetResult().error, trusted ? ERROR_SUCCESS : ERROR_INTERNET_SEC_CERT_ERRORS);
    EXPECT_EQ(transfer.FailureReason(),
        trusted ? QString() : QStringLiteral("The server's certificate is not trusted"));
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
    EXPECT_TRUE(transfer.GetResult().succeeded);
    EXPECT_EQ(Saved(), QByteArray("<rss/>"));

    transfer.Reset();
    ASSERT_TRUE(Run(base + QStringLiteral("gone")));
    EXPECT_FALSE(transfer.GetResult().succeeded);
    EXPECT_EQ(transfer.GetResult().status, 404);
    EXPECT_FALSE(transfer.GetResult().errorText.contains(QLatin1String("s3cr3t")));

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
        session.Registry().DeleteValue(Hive::LocalMachine, key, QStringLiteral("CustomBase"));
    else
        session.Registry().SetString(Hive::LocalMachine, key, QStringLiteral("CustomBase"), agent);
    const QString expected = agent.isEmpty() ? QStringLiteral("Quorvex/1.0") : agent;

    std::string seenAgent, seenCache;
    server.Http().Get("/feed", [&](const httplib::Request& req, httplib::Response& res) {
        seenAgent = req.get_header_value("User-Agent");
        seenCache = req.get_header_value("Cache-Control");
        res.set_content("<rss/>", "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());

    TraceCapture trace;
    // The job that owns a transfer hands it the agent of the settings.
    request.userAgent = HttpTransfer::ConfiguredUserAgent(session.Registry());
    ASSERT_TRUE(Run(server.Url("/feed")));
    EXPECT_EQ(QString::fromStdString(seenAgent), expected);
    EXPECT_EQ(seenCache, "no-cache");
    EXPECT_TRUE(trace.Contains(QStringLiteral("User Agent : %1\r\n").arg(expected)));
}

INSTANTIATE_TEST_SUITE_P(Agent, UserAgentTest, ::testing::Values("TestAgent/2.5 (loopback)", ""),
    [](const auto& info) { return *info.param ? "FromRegistry" : "Default"; });

struct HostileValue {
    const char* name;
    std::string text; // put after a harmless start, as a setting could hold it
};

void PrintTo(const HostileValue& value, std::ostream* os) { *os << value.name; }

class HostileHeaderTest : public HttpTransferTest, public ::testing::WithParamInterface<HostileValue> { };

TEST_P(HostileHeaderTest, AControlCharacterNeverReachesTheServer)
{
    const QString bad = QString::fromUtf8(GetParam().text.data(), qsizetype(GetParam().text.size()));
    session.Registry().SetString(Hive::LocalMachine,
        QStringLiteral("Security\\Internet Explorer\\User Agent"), QStringLiteral("CustomBase"),
        QStringLiteral("Agent/1.0") + bad);

    std::string seenAgent = "(none)", seenMatch = "(none)";
    bool injected = true;
    server.Http().Get("/feed", [&](const httplib::Request& req, httplib::Response& res) {
        seenAgent = req.get_header_value("User-Agent");
        seenMatch = req.get_header_value("If-None-Match");
        injected = req.has_header("X-Injected");
        res.set_content("<rss/>", "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());

    TraceCapture trace;
    SetValidators(QStringLiteral("\"a\"") + bad, QString());
    ASSERT_TRUE(Run(server.Url("/feed")));
    EXPECT_FALSE(transfer.GetResult().conditional);
    // The request still goes out, under the program's own name.
    EXPECT_TRUE(transfer.GetResult().succeeded);
    EXPECT_EQ(seenAgent, "Quorvex/1.0");
    EXPECT_EQ(seenMatch, "");
    EXPECT_FALSE(injected);
    EXPECT_TRUE(trace.Contains(QStringLiteral("User Agent : Quorvex/1.0\r\n")));
}

INSTANTIATE_TEST_SUITE_P(Values, HostileHeaderTest,
    ::testing::Values(HostileValue {"CrLf", "\r\nX-Injected: 1"}, HostileValue {"LfAlone", "\nX-Injected: 1"},
        HostileValue {"CrAlone", "\rX-Injected: 1"}, HostileValue {"Nul", std::string("\0X-Injected: 1", 15)},
        HostileValue {"Tab", "\tx"}, HostileValue {"Escape", "\x1b[2J"}, HostileValue {"Delete", "\x7f"},
        HostileValue {"C1Control", "\xc2\x85x"}),
    [](const auto& info) { return std::string(info.param.name); });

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
    EXPECT_TRUE(transfer.GetResult().succeeded);
    EXPECT_EQ(host, "feeds.example.invalid");
    EXPECT_EQ(target, "http://feeds.example.invalid/show.xml");
    EXPECT_EQ(server.Hits(), 1);
}

// --- the size cap -----------------------------------------------------------------------

struct CapCase {
    const char* name;
    size_t size;
    bool withLength;
    bool fits;
};

class SizeCapTest : public HttpTransferTest, public ::testing::WithParamInterface<CapCase> { };

TEST_P(SizeCapTest, FailsAboveTheCapAndRemovesTheOldFile)
{
    constexpr std::int64_t kCap = 1000000;
    const CapCase c = GetParam();
    auto body = std::make_shared<std::string>(Payload(c.size));
    server.Http().Get("/feed",
        [&](const httplib::Request&, httplib::Response& res) { ServeInPieces(res, body, c.withLength); });
    ASSERT_TRUE(server.Start());
    device_.WriteFile(kDestination, "the cached feed");

    request.sizeCap = kCap;
    ASSERT_TRUE(Run(server.Url("/feed")));
    EXPECT_EQ(transfer.GetResult().succeeded, c.fits);
    if (c.fits) {
        EXPECT_EQ(Saved(), QByteArray::fromStdString(*body));
        return;
    }
    EXPECT_FALSE(Exists());
    EXPECT_EQ(transfer.GetResult().error, ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(transfer.FailureReason(), QStringLiteral("Over the 1 MB limit"));
    EXPECT_FALSE(transfer.GetResult().timedOut);
    EXPECT_LE(transfer.GetResult().received, kCap);
    // An announced length over the cap is refused before a byte is written.
    if (c.withLength) {
        EXPECT_EQ(transfer.GetResult().received, 0);
    }
    ExpectMessages(0, 0);
}

INSTANTIATE_TEST_SUITE_P(Bodies, SizeCapTest,
    ::testing::Values(CapCase {"ExactlyTheCap", 1000000, true, true},
        CapCase {"ExactlyTheCapChunked", 1000000, false, true}, CapCase {"OneByteOver", 1000001, true, false},
        CapCase {"OneByteOverChunked", 1000001, false, false},
        CapCase {"FiveTimesChunked", 5000000, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpTransferTest, FeedRulesTakeTheCapFromTheSettingsAndResetClearsThem)
{
    const QString key = QStringLiteral("Software\\norvale\\TobrinPlayer\\Network");
    session.Registry().DeleteValue(Hive::CurrentUser, key, QStringLiteral("MaxFeedBytes"));
    // None, none at all, and more than the readers read: the readers' limit.
    EXPECT_EQ(HttpTransfer::FeedSizeCap(session.Registry()), 64 * 1024 * 1024);
    for (const std::uint32_t beyond : {0u, 64u * 1024 * 1024 + 1, 0xffffffffu}) {
        session.Registry().SetDword(Hive::CurrentUser, key, QStringLiteral("MaxFeedBytes"), beyond);
        EXPECT_EQ(HttpTransfer::FeedSizeCap(session.Registry()), 64 * 1024 * 1024) << beyond;
    }
    session.Registry().SetDword(Hive::CurrentUser, key, QStringLiteral("MaxFeedBytes"), 5000);
    EXPECT_EQ(HttpTransfer::FeedSizeCap(session.Registry()), 5000);

    std::string acceptEncoding;
    auto body = std::make_shared<std::string>(Payload(6000));
    server.Http().Get("/feed", [&](const httplib::Request& req, httplib::Response& res) {
        acceptEncoding = req.get_header_value("Accept-Encoding");
        ServeInPieces(res, body, false);
    });
    ASSERT_TRUE(server.Start());

    HttpTransfer::SetFeedRules(request, session.Registry());
    ASSERT_TRUE(Run(server.Url("/feed")));
    EXPECT_FALSE(transfer.GetResult().succeeded);
    EXPECT_EQ(transfer.FailureReason(), QStringLiteral("Over the 5 KB limit"));
    EXPECT_EQ(acceptEncoding, "gzip, deflate");

    // A plain request after it asks for none of that.
    transfer.Reset();
    request = HttpTransfer::Request();
    ASSERT_TRUE(Run(server.Url("/feed")));
    EXPECT_TRUE(transfer.GetResult().succeeded);
    EXPECT_EQ(acceptEncoding, "");
    EXPECT_EQ(Saved(), QByteArray::fromStdString(*body));
}

// --- compressed answers -------------------------------------------------------------------

QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(TEST_DATA_DIR "/net/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The zlib stream of HTTP's "deflate", without the length qCompress puts first.
QByteArray Deflated(const QByteArray& bytes) { return qCompress(bytes, 9).mid(4); }

struct EncodingCase {
    const char* name;
    const char* encoding;
    bool accept;
};

class EncodingTest : public HttpTransferTest, public ::testing::WithParamInterface<EncodingCase> { };

TEST_P(EncodingTest, DecodesOnlyWhenAskedAndThenCountsDecodedBytes)
{
    const EncodingCase c = GetParam();
    const QByteArray plain = Fixture("compressed_feed.xml");
    ASSERT_FALSE(plain.isEmpty());
    const QByteArray sent
        = QByteArray(c.encoding) == "gzip" ? Fixture("compressed_feed.xml.gz") : Deflated(plain);
    ASSERT_FALSE(sent.isEmpty());
    std::string acceptEncoding = "(none)";
    server.Http().Get("/feed", [&](const httplib::Request& req, httplib::Response& res) {
        acceptEncoding = req.get_header_value("Accept-Encoding");
        // Sent whether asked for or not, as some servers do.
        res.set_header("Content-Encoding", c.encoding);
        res.set_content(sent.toStdString(), "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());

    request.acceptEncoding = c.accept;
    ASSERT_TRUE(Run(server.Url("/feed")));
    EXPECT_TRUE(transfer.GetResult().succeeded);
    EXPECT_EQ(acceptEncoding, c.accept ? "gzip, deflate" : "");
    const QByteArray expected = c.accept ? plain : sent;
    EXPECT_EQ(Saved(), expected);
    EXPECT_EQ(transfer.GetResult().received, expected.size());
    // The announced length is the compressed one: no length for the decoded body.
    EXPECT_EQ(transfer.GetResult().contentLength, c.accept ? 0 : sent.size());
    ExpectMessages(std::int64_t(expected.size()), 1);
}

INSTANTIATE_TEST_SUITE_P(Encodings, EncodingTest,
    ::testing::Values(EncodingCase {"Gzip", "gzip", true}, EncodingCase {"Deflate", "deflate", true},
        EncodingCase {"GzipNotAskedFor", "gzip", false}),
    [](const auto& info) { return std::string(info.param.name); });

long PeakRssKib()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class BombTest : public HttpTransferTest, public ::testing::WithParamInterface<bool> { };

// 2.6 KB that inflate twice into 1 GiB of zeros.
TEST_P(BombTest, AGzipBombStopsAtTheCapOrLimitInLittleMemory)
{
    const bool cap = GetParam();
    const QByteArray bomb = Fixture("gzip_bomb_1gib_twice.gz");
    ASSERT_FALSE(bomb.isEmpty());
    ASSERT_LT(bomb.size(), 4096);
    server.Http().Get("/feed", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip, gzip");
        res.set_content(bomb.toStdString(), "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());

    const long before = PeakRssKib();
    request.acceptEncoding = true;
    if (cap)
        request.sizeCap = 1000000;
    else
        request.sizeLimit = 1048576;
    ASSERT_TRUE(Run(server.Url("/feed")));
    // Inflating the whole of it would have taken the process past 1 GiB.
    EXPECT_LT(PeakRssKib() - before, 128 * 1024);
    EXPECT_EQ(transfer.GetResult().succeeded, !cap);
    if (cap) {
        EXPECT_EQ(transfer.GetResult().error, ERROR_FILE_TOO_LARGE);
        EXPECT_LE(transfer.GetResult().received, 1000000);
        EXPECT_FALSE(Exists());
    } else {
        const QByteArray saved = Saved();
        EXPECT_GT(saved.size(), 1048576);
        EXPECT_LE(saved.size(), 1048576 + 1024);
        EXPECT_EQ(saved, QByteArray(saved.size(), '\0'));
    }
}

INSTANTIATE_TEST_SUITE_P(Bound, BombTest, ::testing::Values(true, false),
    [](const auto& info) { return info.param ? "SizeCapFails" : "SizeLimitSucceeds"; });

// --- slow servers -----------------------------------------------------------------------------

struct SlowCase {
    const char* name;
    size_t piece; // bytes per piece, one piece per 100 ms
    size_t pieces; // then the body ends
    int rateWindowMs; // 0: no minimum rate
    int deadlineMs; // 0: none
    const char* reason; // empty: the run succeeds
};

class SlowServerTest : public HttpTransferTest, public ::testing::WithParamInterface<SlowCase> { };

TEST_P(SlowServerTest, MinimumRateAndDeadlineEndTheRunAsTimedOut)
{
    const SlowCase c = GetParam();
    auto piece = std::make_shared<std::string>(c.piece, 'x');
    server.Http().Get("/trickle", [&, piece](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/rss+xml", [&, piece](size_t offset, httplib::DataSink& sink) {
                if (offset >= c.piece * c.pieces) {
                    sink.done();
                    return true;
                }
                sink.write(piece->data(), piece->size());
                return server.Stall(100);
            });
    });
    ASSERT_TRUE(server.Start());

    request.minRate = 1024;
    request.minRateWindowMs = c.rateWindowMs;
    request.deadlineMs = c.deadlineMs;
    // Every piece comes well within the time-out of each wait.
    ASSERT_TRUE(Run(server.Url("/trickle"), kDestination, 10000));
    const QString reason = QString::fromLatin1(c.reason);
    EXPECT_EQ(transfer.GetResult().succeeded, reason.isEmpty());
    EXPECT_EQ(transfer.FailureReason(), reason);
    if (reason.isEmpty()) {
        EXPECT_EQ(Saved().size(), qsizetype(c.piece * c.pieces));
        return;
    }
    EXPECT_TRUE(transfer.GetResult().timedOut);
    EXPECT_TRUE(transfer.GetResult().aborted);
    EXPECT_EQ(transfer.GetResult().error, ERROR_INTERNET_TIMEOUT);
    EXPECT_LT(transfer.GetResult().received, std::int64_t(c.piece * c.pieces));
    EXPECT_FALSE(Exists());
    ExpectMessages(0, 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, SlowServerTest,
    ::testing::Values(
        // One byte per 100 ms: each byte would restart the time-out of a wait.
        SlowCase {"TrickleUnderTheRate", 1, 200, 1000, 0, "Timed out: slower than 1 KB/s for 1 s"},
        SlowCase {"TrickleWithoutTheRule", 1, 15, 0, 0, ""},
        // 20 KB/s passes the rate, but never ends within the deadline.
        SlowCase {"SteadyPastTheDeadline", 2048, 200, 1000, 1000, "Timed out after 1 s"},
        SlowCase {"SteadyWithinTheDeadline", 2048, 5, 1000, 5000, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpTransferTest, FeedRulesTakeTheDeadlineFromTheSettings)
{
    const QString key = QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings");
    const QString name = QStringLiteral("FeedDeadlineSeconds");
    session.Registry().DeleteValue(Hive::CurrentUser, key, name);
    EXPECT_EQ(CSettings::GetFeedDeadlineSeconds(session.Registry()), 600u);
    for (std::uint32_t unusable : {0u, 86401u}) {
        session.Registry().SetDword(Hive::CurrentUser, key, name, unusable);
        EXPECT_EQ(CSettings::GetFeedDeadlineSeconds(session.Registry()), 600u) << unusable;
    }
    session.Registry().SetDword(Hive::CurrentUser, key, name, 1);
    EXPECT_EQ(CSettings::GetFeedDeadlineSeconds(session.Registry()), 1u);

    // 20 KB/s: fast enough for the minimum rate, far too long for 1 s.
    auto piece = std::make_shared<std::string>(2048, 'x');
    server.Http().Get("/steady", [&, piece](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/rss+xml", [&, piece](size_t offset, httplib::DataSink& sink) {
                if (offset >= 200 * piece->size()) {
                    sink.done();
                    return true;
                }
                sink.write(piece->data(), piece->size());
                return server.Stall(100);
            });
    });
    ASSERT_TRUE(server.Start());

    HttpTransfer::SetFeedRules(request, session.Registry());
    ASSERT_TRUE(Run(server.Url("/steady"), kDestination, 10000));
    EXPECT_FALSE(transfer.GetResult().succeeded);
    EXPECT_TRUE(transfer.GetResult().timedOut);
    EXPECT_EQ(transfer.FailureReason(), QStringLiteral("Timed out after 1 s"));
    EXPECT_FALSE(Exists());
}

// --- the host rule on every hop -------------------------------------------------------------

struct HopCase {
    const char* name;
    const char* location; // %1 is the port
    bool followed;
    const char* host;
};

class RedirectHostTest : public HttpTransferTest, public ::testing::WithParamInterface<HopCase> { };

TEST_P(RedirectHostTest, ARedirectToAnUnqualifiedHostIsNeverFollowed)
{
    const HopCase c = GetParam();
    server.Http().Get("/moved", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", QString::fromLatin1(c.location).arg(server.Port()).toStdString());
    });
    server.Http().Get("/feed", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<rss/>", "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());

    ASSERT_TRUE(Run(server.Url("/moved")));
    EXPECT_EQ(transfer.GetResult().succeeded, c.followed);
    EXPECT_EQ(server.Hits(), c.followed ? 2 : 1);
    EXPECT_EQ(Exists(), c.followed);
    if (!c.followed) {
        EXPECT_EQ(transfer.GetResult().error, ERROR_HTTP_REDIRECT_FAILED);
        EXPECT_EQ(transfer.FailureReason(),
            QStringLiteral("The server redirected to %1, which is not fetched").arg(QLatin1String(c.host)));
        ExpectMessages(0, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, RedirectHostTest,
    ::testing::Values(HopCase {"Localhost", "http://localhost:%1/feed", false, "localhost"},
        HopCase {"BareName", "http://intranet:%1/feed", false, "intranet"},
        HopCase {"LoopbackAddress", "http://127.0.0.1:%1/feed", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpTransferTest, AnAddressWithNothingListeningCannotBeConnectedTo)
{
    // A port that was just free: nothing accepts on it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ::close(fd);

    ASSERT_TRUE(Run(QStringLiteral("http://127.0.0.1:%1/feed").arg(ntohs(address.sin_port))));
    EXPECT_FALSE(transfer.GetResult().succeeded);
    EXPECT_EQ(transfer.GetResult().error, ERROR_INTERNET_CANNOT_CONNECT);
    EXPECT_EQ(transfer.FailureReason(), QStringLiteral("Cannot connect to 127.0.0.1"));
}

// --- conditional requests -----------------------------------------------------------------

class ValidatorTest : public HttpTransferTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(ValidatorTest, ComeBackExactlyAndA304LeavesTheFileUntouched)
{
    const std::string etag = GetParam();
    const std::string modified = "Wed, 21 Oct 2015 07:28:00 GMT";
    std::string seenMatch = "(none)", seenSince = "(none)";
    server.Http().Get("/feed", [&](const httplib::Request& req, httplib::Response& res) {
        seenMatch = req.get_header_value("If-None-Match");
        seenSince = req.get_header_value("If-Modified-Since");
        res.set_header("ETag", etag);
        res.set_header("Last-Modified", modified);
        if (seenMatch == etag) {
            res.status = 304;
            return;
        }
        res.set_content("<rss>first</rss>", "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());

    ASSERT_TRUE(Run(server.Url("/feed")));
    ASSERT_TRUE(transfer.GetResult().succeeded);
    EXPECT_FALSE(transfer.GetResult().notModified);
    EXPECT_EQ(seenMatch, "");
    EXPECT_EQ(transfer.GetResult().etag.toStdString(), etag);
    EXPECT_EQ(transfer.GetResult().lastModified.toStdString(), modified);
    const QString etagBack = transfer.GetResult().etag;
    const QString modifiedBack = transfer.GetResult().lastModified;

    // An old modification time, so that any rewrite would show.
    const QByteArray host = QFile::encodeName(Host());
    const timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimes(host.constData(), old), 0);
    transfer.Reset();
    recorder.Clear();
    SetValidators(etagBack, modifiedBack);
    ASSERT_TRUE(Run(server.Url("/feed")));
    EXPECT_EQ(seenMatch, etag);
    EXPECT_EQ(seenSince, modified);
    EXPECT_TRUE(transfer.GetResult().succeeded);
    EXPECT_TRUE(transfer.GetResult().notModified);
    EXPECT_EQ(transfer.GetResult().status, 304);
    EXPECT_EQ(transfer.GetResult().etag.toStdString(), etag);
    EXPECT_EQ(transfer.FailureReason(), QString());
    EXPECT_EQ(Saved(), QByteArray("<rss>first</rss>"));
    struct stat st { };
    ASSERT_EQ(::stat(host.constData(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    // No body, so no progress; the end says so with 0.
    ExpectMessages(0, 0);
    EXPECT_EQ(recorder.Count(kProgress), 0);
}

INSTANTIATE_TEST_SUITE_P(ETags, ValidatorTest, ::testing::Values("\"33a64df5\"", "W/\"0815-a1b2\""),
    [](const auto& info) { return std::string(info.index == 0 ? "Strong" : "Weak"); });

struct ConditionCase {
    const char* name;
    bool conditional;
    int answer; // 304, or 200 with a new body
    bool succeeds;
    const char* fileAfter; // null: no file
};

class ConditionTest : public HttpTransferTest, public ::testing::WithParamInterface<ConditionCase> { };

TEST_P(ConditionTest, A304IsASuccessOnlyForAConditionalRequest)
{
    const ConditionCase c = GetParam();
    server.Http().Get("/feed", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("ETag", "\"v2\"");
        if (c.answer == 304)
            res.status = 304;
        else
            res.set_content("<rss>new</rss>", "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());
    device_.WriteFile(kDestination, "<rss>cached</rss>");

    if (c.conditional)
        SetValidators(QStringLiteral("\"v1\""), QString());
    ASSERT_TRUE(Run(server.Url("/feed")));
    EXPECT_EQ(transfer.GetResult().succeeded, c.succeeds);
    EXPECT_EQ(transfer.GetResult().notModified, c.succeeds && c.answer == 304);
    EXPECT_EQ(transfer.GetResult().status, c.answer);
    EXPECT_EQ(transfer.GetResult().etag, QStringLiteral("\"v2\""));
    EXPECT_EQ(Exists(), c.fileAfter != nullptr);
    if (c.fileAfter) {
        EXPECT_EQ(Saved(), QByteArray(c.fileAfter));
    } else {
        EXPECT_EQ(transfer.FailureReason(), QStringLiteral("The server answered 304 Not Modified"));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ConditionTest,
    ::testing::Values(ConditionCase {"ConditionalNotModified", true, 304, true, "<rss>cached</rss>"},
        ConditionCase {"ConditionalIgnored", true, 200, true, "<rss>new</rss>"},
        ConditionCase {"PlainNotModified", false, 304, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpTransferTest, AValidatorWithALineBreakIsNeverSent)
{
    std::string seenMatch = "(none)", injected = "(none)";
    server.Http().Get("/feed", [&](const httplib::Request& req, httplib::Response& res) {
        seenMatch = req.get_header_value("If-None-Match");
        injected = req.get_header_value("X-Injected");
        res.set_content("<rss/>", "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());

    SetValidators(QStringLiteral("\"a\"\r\nX-Injected: 1"), QString());
    ASSERT_TRUE(Run(server.Url("/feed")));
    EXPECT_TRUE(transfer.GetResult().succeeded);
    EXPECT_EQ(seenMatch, "");
    EXPECT_EQ(injected, "");
}

// --- paced progress -----------------------------------------------------------------------

// Serves 1 KiB per 20 ms, up to the given number of blocks.
void ServeSlowBlocks(LoopbackServer& server, std::shared_ptr<std::string> block, size_t blocks)
{
    server.Http().Get("/episode", [&server, block, blocks](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            blocks * block->size(), "audio/mpeg", [&server, block](size_t, size_t, httplib::DataSink& sink) {
                sink.write(block->data(), block->size());
                return server.Stall(20);
            });
    });
}

TEST_F(HttpTransferTest, PacedProgressPostsTheNextMessageOnlyAfterTheLastWasTaken)
{
    auto block = std::make_shared<std::string>(Payload(1024));
    ServeSlowBlocks(server, block, 60);
    ASSERT_TRUE(server.Start());

    request.listener = &recorder;
    request.pacedProgress = true;
    ASSERT_TRUE(transfer.Start(Req(server.Url("/episode"), kDestination, 10000)));
    const auto blocksArrive = [&](std::int64_t more) {
        const std::int64_t now = transfer.GetResult().received;
        return WaitUntil([&] {
            QCoreApplication::processEvents();
            return transfer.GetResult().received >= now + more;
        });
    };
    // Taken by nobody: blocks keep coming, the one message stays alone.
    ASSERT_TRUE(recorder.WaitFor(kProgress, 10000));
    ASSERT_TRUE(blocksArrive(5 * 1024));
    EXPECT_EQ(recorder.Count(kProgress), 1);
    transfer.AcknowledgeProgress();
    ASSERT_TRUE(recorder.WaitFor(kProgress, 10000, 2));
    ASSERT_TRUE(blocksArrive(5 * 1024));
    EXPECT_EQ(recorder.Count(kProgress), 2);
    // The end of the body is told all the same, before the end of the run.
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(transfer.GetResult().succeeded);
    EXPECT_EQ(recorder.Count(kProgress), 3);
    ExpectMessages(60 * 1024, 3);
}

// With length or chunked; one report per taken block, or at most one per 50 ms.
class PacedOwnerTest : public HttpTransferTest,
                       public ::testing::WithParamInterface<std::tuple<bool, int>> { };

TEST_P(PacedOwnerTest, AnOwnerThatTakesEachMessageSeesTheFinalCountersBeforeDone)
{
    const auto [withLength, intervalMs] = GetParam();
    constexpr size_t kSize = 3000000;
    auto body = std::make_shared<std::string>(Payload(kSize));
    server.Http().Get("/episode",
        [&](const httplib::Request&, httplib::Response& res) { ServeInPieces(res, body, withLength); });
    ASSERT_TRUE(server.Start());

    std::vector<HttpTransfer::Progress> seen;
    bool done = false;
    Recorder owner;
    owner.onProgress = [&](HttpTransfer&, const JobProgress&) {
        if (!done)
            seen.push_back(transfer.TakeProgress());
    };
    owner.onFinished = [&](HttpTransfer&) { done = true; };
    request.listener = &owner;
    request.pacedProgress = true;
    request.progressIntervalMs = intervalMs;
    ASSERT_TRUE(transfer.Start(Req(server.Url("/episode"), kDestination, 10000)));
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        return done;
    }));
    ASSERT_TRUE(transfer.GetResult().succeeded);
    ASSERT_FALSE(seen.empty());
    EXPECT_LT(seen.size(), kSize / 1024);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i].received, seen[i - 1].received);
    EXPECT_EQ(seen.back().received, std::int64_t(kSize));
    EXPECT_EQ(seen.back().contentLength, withLength ? std::int64_t(kSize) : 0);
}

INSTANTIATE_TEST_SUITE_P(Length, PacedOwnerTest,
    ::testing::Combine(::testing::Bool(), ::testing::Values(0, 50)), [](const auto& info) {
        return std::string(std::get<0>(info.param) ? "WithLength" : "Chunked")
            + (std::get<1>(info.param) > 0 ? "EveryFiftyMs" : "EveryBlock");
    });

} // namespace
