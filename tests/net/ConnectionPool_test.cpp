// SPDX-License-Identifier: MIT
#include "net/ConnectionPool.h"

#include "helpers/LoopbackServer.h"
#include "helpers/NginxTlsServer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "net/HttpTransfer.h"
#include "platform/ErrorCodes.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs transfers against local servers, with and without a shared ConnectionPool, and checks how
// many connections they use and that each still ends by its own limits. The first table runs three
// transfers one after another and counts the connections nginx saw. The second puts a stalled and
// a prompt transfer on one pool at the same time. RequestFor builds the requests for both, and a
// temporary device holds the destination files.
const QString kFirst = QStringLiteral("\\My Documents\\first.xml");
const QString kSecond = QStringLiteral("\\My Documents\\second.xml");

HttpTransfer::Request RequestFor(const QString& url, const QString& destination, ConnectionPool* pool)
{
    HttpTransfer::Request request;
    request.url = url;
    request.destination = destination;
    request.timeoutMs = 10000;
    // Null leaves the transfer on a connection of its own. The pointer is not owning, so the pool
    // must outlive the transfer; both tests create it first.
    request.pool = pool;
    return request;
}

// --- keep-alive and HTTP/2 at the server -------------------------------------------------

struct ReuseCase {
    const char* name;
    bool pooled;
    // Switches HTTP/2 on at the server and is also what the result's multiplexed flag must equal.
    bool http2;
    int connections; // that nginx counts for three transfers in a row
    const char* protocol;
};

class ConnectionReuseTest : public ::testing::TestWithParam<ReuseCase> { };

TEST_P(ConnectionReuseTest, TransfersInARowShareTheConnectionOnlyThroughAPool)
{
    const ReuseCase c = GetParam();
    if (const QString missing = NginxTlsServer::Missing(); !missing.isEmpty())
        GTEST_SKIP() << "needs " << missing.toStdString() << " (scripts/install-deps.sh installs it)";
    // Keeps a proxy set in the environment from taking the loopback requests, which would spoil
    // the connection count.
    ScopedEnv noProxy("no_proxy", "127.0.0.1");
    TempDevice device;
    NginxTlsServer nginx({c.http2});
    ASSERT_TRUE(nginx.AddFile(QStringLiteral("feed.xml"), "<rss version=\"2.0\"><channel/></rss>"));
    ASSERT_TRUE(nginx.Start()) << nginx.Error().toStdString();

    // Lives outside the loop, because a pool made for each transfer would have nothing to share.
    std::unique_ptr<ConnectionPool> pool = c.pooled ? std::make_unique<ConnectionPool>() : nullptr;
    for (int i = 0; i < 3; ++i) {
        // A new object each time, so a connection that is reused can only have come from the pool.
        HttpTransfer transfer;
        HttpTransfer::Request request
            = RequestFor(nginx.Url(0, QStringLiteral("feed.xml")), kFirst, pool.get());
        request.caFile = nginx.CaFile();
        ASSERT_TRUE(transfer.Start(request));
        // Each transfer ends before the next starts; overlapping ones could need several
        // connections even with a pool.
        ASSERT_TRUE(transfer.Wait(20000));
        const HttpTransfer::Result result = transfer.GetResult();
        ASSERT_TRUE(result.succeeded) << result.errorText.toStdString();
        EXPECT_EQ(result.multiplexed, c.http2);
    }

    const auto requests = nginx.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // A set keeps one entry per connection number: three requests leave three entries without a
    // pool and one with it.
    QSet<long> connections;
    for (const auto& request : requests) {
        connections.insert(request.connection);
        EXPECT_EQ(request.protocol, QLatin1String(c.protocol));
    }
    EXPECT_EQ(connections.size(), c.connections);
}

INSTANTIATE_TEST_SUITE_P(Servers, ConnectionReuseTest,
    ::testing::Values(ReuseCase {"AloneOverHttp1", false, false, 3, "HTTP/1.1"},
        ReuseCase {"PooledOverHttp1", true, false, 1, "HTTP/1.1"},
        ReuseCase {"PooledOverHttp2", true, true, 1, "HTTP/2.0"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the waits of a pooled transfer ------------------------------------------------------

enum class Ending { Abort, IdleTimeout, Deadline };

class PooledStallTest : public ::testing::TestWithParam<Ending> { };

// The rules that end a run on a connection of its own end it on the pool's
// too, and a stalled host holds back no transfer to another host.
TEST_P(PooledStallTest, AStalledTransferEndsByItsRuleWhileAnotherHostIsServed)
{
    const Ending ending = GetParam();
    ScopedEnv noProxy("no_proxy", "127.0.0.1");
    TempDevice device;
    LoopbackServer stalling;
    stalling.Http().Get("/feed", [&](const httplib::Request&, httplib::Response& res) {
        // Held back far longer than the 300 ms limits, so the transfer ends by its rule and not by
        // being answered.
        stalling.Stall(15000);
        res.set_content("<rss/>", "application/rss+xml");
    });
    ASSERT_TRUE(stalling.Start());
    LoopbackServer serving;
    serving.Http().Get("/feed", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<rss/>", "application/rss+xml");
    });
    ASSERT_TRUE(serving.Start());

    ConnectionPool pool;
    HttpTransfer stalled;
    HttpTransfer::Request request = RequestFor(stalling.Url("/feed"), kFirst, &pool);
    // Only the limit under test is short. In the idle case no deadline is set, and in the deadline
    // case the idle limit is 20000, so the failure has a single possible cause.
    request.timeoutMs = ending == Ending::IdleTimeout ? 300 : 20000;
    request.deadlineMs = ending == Ending::Deadline ? 300 : 0;
    ASSERT_TRUE(stalled.Start(request));

    HttpTransfer served;
    // Starts while the first transfer is open on the same pool, with a destination of its own so
    // the two files can be checked apart.
    ASSERT_TRUE(served.Start(RequestFor(serving.Url("/feed"), kSecond, &pool)));
    ASSERT_TRUE(served.Wait(20000));
    EXPECT_TRUE(served.GetResult().succeeded) << served.GetResult().errorText.toStdString();
    EXPECT_TRUE(QFile::exists(device.Host(kSecond)));
    if (ending == Ending::Abort) {
        // Wait(0) asks without waiting. The question fits only the abort case, since in the other
        // two the 300 ms may have run out by now.
        EXPECT_FALSE(stalled.Wait(0)) << "the stalled transfer ended with the other one";
        stalled.Abort();
    }
    ASSERT_TRUE(stalled.Wait(10000)) << "the pooled transfer did not end by its rule";
    const HttpTransfer::Result result = stalled.GetResult();
    EXPECT_FALSE(result.succeeded);
    const HttpTransfer::Failure expected = ending == Ending::Abort ? HttpTransfer::Failure::Aborted
        : ending == Ending::Deadline                               ? HttpTransfer::Failure::Deadline
                                                                   : HttpTransfer::Failure::TimedOut;
    EXPECT_EQ(result.failure, expected);
    // Idle timeout and deadline share one error code; the failure value is what tells them apart.
    EXPECT_EQ(result.error,
        ending == Ending::Abort ? platform::ERROR_INTERNET_OPERATION_CANCELLED
                                : platform::ERROR_INTERNET_TIMEOUT);
    // A transfer that failed leaves no file at its destination.
    EXPECT_FALSE(QFile::exists(device.Host(kFirst)));
}

INSTANTIATE_TEST_SUITE_P(Rules, PooledStallTest,
    ::testing::Values(Ending::Abort, Ending::IdleTimeout, Ending::Deadline), [](const auto& info) {
        switch (info.param) {
        case Ending::Abort:
            return "Abort";
        case Ending::IdleTimeout:
            return "IdleTimeout";
        case Ending::Deadline:
            return "Deadline";
        }
        // Reached by none of the three values; it gives the function a result on every path.
        return "";
    });

} // namespace
