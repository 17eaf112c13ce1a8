// SPDX-License-Identifier: MIT
#include "helpers/ScopedEnv.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using platform::SingleInstance;

namespace {

// Tests how instances agree on one holder per name and device, and how the others send requests to
// it. The holder calls TryAcquire and then Listen; its handler's return value decides whether the
// sender gets Sent or Failed. Each test points XDG_RUNTIME_DIR at a temporary folder, so it does
// not meet instances outside the test. Holder and sender share one process here, so requests that
// need an answer are sent from a second thread while the main thread handles events.
struct PrivateRuntime {
    // The XDG Base Directory rules want the runtime folder open to its owner alone, hence mode
    // 0700.
    PrivateRuntime()
        : env("XDG_RUNTIME_DIR", dir.path().toUtf8())
    {
        ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    }
    // Must be declared before env, whose initialiser reads this folder's path. It is also
    // destroyed after env.
    QTemporaryDir dir;
    ScopedEnv env;
};

// Send waits for the holder's answer, and the holder's handler runs from the events processed on
// the calling thread. A direct call would block the very loop that has to answer.
SingleInstance::SendResult SendFromAnotherThread(SingleInstance& client, const QByteArray& request)
{
    std::atomic<bool> done {false};
    SingleInstance::SendResult result = SingleInstance::SendResult::NoInstance;
    std::thread t([&]() {
        // A plain variable is enough for the result: it is written before done is set and read
        // only after the join.
        result = client.Send(request, true);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    t.join();
    return result;
}

} // namespace

TEST(SingleInstance, OneHolderPerNameAndOnlyThisUserCanTalkToIt)
{
    PrivateRuntime runtime;
    SingleInstance first(QStringLiteral("Podcasts"), QStringLiteral("/device"));
    // The trailing slash must not make this another device, so second competes with first for the
    // same lock.
    SingleInstance second(QStringLiteral("Podcasts"), QStringLiteral("/device/"));
    SingleInstance other(QStringLiteral("Podcasts in another language"), QStringLiteral("/device"));
    SingleInstance otherDevice(QStringLiteral("Podcasts"), QStringLiteral("/another/device"));
    // TryAcquire gives 1 to the holder and 0 when another instance has the lock. A different name
    // or device has a lock of its own.
    ASSERT_EQ(first.TryAcquire(), 1);
    EXPECT_EQ(second.TryAcquire(), 0);
    EXPECT_EQ(other.TryAcquire(), 1);
    EXPECT_EQ(otherDevice.TryAcquire(), 1);
    EXPECT_FALSE(second.Listen([](const QByteArray&) { return true; }));

    // The lock is taken but nobody listens yet, so there is no answer to wait for and a direct
    // call will do.
    EXPECT_EQ(second.Send("activate", true), SingleInstance::SendResult::NoInstance);
    QList<QByteArray> seen;
    ASSERT_TRUE(first.Listen([&](const QByteArray& r) {
        seen << r;
        return r == "activate";
    }));
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(first.ServerPath()).constData(), &st), 0);
    // The mask 077 covers the bits of group and others: 0600 leaves 0, while 0640 would leave 040
    // and fail.
    EXPECT_EQ(st.st_mode & 077, 0u);

    EXPECT_EQ(SendFromAnotherThread(second, "activate"), SingleInstance::SendResult::Sent);
    EXPECT_EQ(SendFromAnotherThread(second, "unknown"), SingleInstance::SendResult::Failed);
    EXPECT_EQ(seen, (QList<QByteArray> {"activate", "unknown"}));
}

// The sender knows the holder's limit: the longest line is carried out, one
// byte more is never sent, and every request not taken says why.
TEST(SingleInstance, ARequestOverTheLineLimitIsRefusedBeforeItIsSent)
{
    PrivateRuntime runtime;
    SingleInstance first(QStringLiteral("Podcasts"), QStringLiteral("/device"));
    SingleInstance second(QStringLiteral("Podcasts"), QStringLiteral("/device"));
    ASSERT_EQ(first.TryAcquire(), 1);
    QList<qsizetype> seen;
    ASSERT_TRUE(first.Listen([&](const QByteArray& r) {
        seen << r.size();
        return r.startsWith("open-url ");
    }));
    // The prefix has 9 bytes, so the request is one byte short of kMaxRequestLine. With the 16384
    // named in the message below, that is 9 + 16374 = 16383 bytes; one more 'a' makes 16384 and is
    // refused.
    const QByteArray longest = "open-url " + QByteArray(SingleInstance::kMaxRequestLine - 10, 'a');
    EXPECT_EQ(SendFromAnotherThread(second, longest), SingleInstance::SendResult::Sent);
    EXPECT_EQ(SendFromAnotherThread(second, longest + 'a'), SingleInstance::SendResult::TooLong);
    EXPECT_TRUE(second.Problem().contains(QStringLiteral("at most 16384"))) << second.Problem().toStdString();
    EXPECT_EQ(SendFromAnotherThread(second, "open-opml"), SingleInstance::SendResult::Failed);
    EXPECT_TRUE(second.Problem().contains(QStringLiteral("refused"))) << second.Problem().toStdString();
    // The request that was too long left no entry, so it never reached the handler. The 9 is the
    // length of "open-opml", which arrived and was turned down there.
    EXPECT_EQ(seen, (QList<qsizetype> {longest.size(), 9}));
}

TEST(SingleInstance, ALockLeftByAGoneProcessIsTakenAndAFolderUnderTheNameIsRefused)
{
    PrivateRuntime runtime;
    {
        // Used only to learn the lock's path; it never takes the lock.
        SingleInstance probe(QStringLiteral("Podcasts"), QStringLiteral("/device"));
        QFile stale(probe.LockPath());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        // A process id that cannot be running.
        stale.write("2147483646\n" + QCoreApplication::applicationName().toUtf8() + "\n"
            + QHostInfo::localHostName().toUtf8() + "\n");
    }
    // The block above has closed its file, so the old lock is fully written before taker looks at
    // it.
    SingleInstance taker(QStringLiteral("Podcasts"), QStringLiteral("/device"));
    EXPECT_EQ(taker.TryAcquire(), 1);

    SingleInstance blocked(QStringLiteral("Blocked"), QStringLiteral("/device"));
    // A folder in the lock's place is an error of its own, kept apart from the 0 that means
    // another instance holds the lock.
    ASSERT_TRUE(QDir().mkpath(blocked.LockPath()));
    EXPECT_EQ(blocked.TryAcquire(), SingleInstance::kEInvalidArg);
}
