// SPDX-License-Identifier: MIT
#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kConnectMs = 300;
constexpr int kAnswerMs = 2000;

// A peer of another user never gets an answer, even if the socket's
// permissions were loosened behind our back.
bool PeerIsThisUser(QLocalSocket* socket)
{
    ucred cred {};
    socklen_t len = sizeof(cred);
    const int fd = int(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

bool PrivateFolder(const QString& path)
{
    struct stat st { };
    const QByteArray native = QFile::encodeName(path);
    if (lstat(native.constData(), &st) != 0) {
        if (mkdir(native.constData(), 0700) != 0)
            return false;
        if (lstat(native.constData(), &st) != 0)
            return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

} // namespace

QString SingleInstance::RuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && PrivateFolder(runtime))
        return runtime;
    // Anyone can make a folder in the temporary folder first: one that is not
    // ours and private is never used, and the user's own cache folder serves.
    const QString shared = QDir::tempPath() + QStringLiteral("/podcasts-%1").arg(getuid());
    if (PrivateFolder(shared))
        return shared;
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == QLatin1String("/"))
        return QString();
    QDir().mkpath(home + QStringLiteral("/.cache"));
    const QString own = home + QStringLiteral("/.cache/podcasts-run");
    return PrivateFolder(own) ? own : QString();
}

SingleInstance::SingleInstance(const QString& instanceName, const QString& deviceRoot, QObject* parent)
    : QObject(parent)
{
    // The name may hold any character (it comes from the string table, or a
    // language file); the files are named by its hash, with the device root's.
    const QString root = QDir::cleanPath(QDir(deviceRoot).absolutePath());
    const QByteArray hash
        = QCryptographicHash::hash((instanceName + QChar(0) + root).toUtf8(), QCryptographicHash::Sha256)
              .toHex();
    const QString base = QStringLiteral("podcasts-") + QString::fromLatin1(hash.left(16));
    const QString folder = RuntimeFolder();
    if (folder.isEmpty()) {
        m_problem = QStringLiteral("no private folder for the instance lock: XDG_RUNTIME_DIR is not set or "
                                   "not private, and %1/podcasts-%2 and ~/.cache/podcasts-run are not this "
                                   "user's own private folders")
                        .arg(QDir::tempPath())
                        .arg(getuid());
        return;
    }
    m_lockPath = folder + QLatin1Char('/') + base + QStringLiteral(".lock");
    m_serverPath = folder + QLatin1Char('/') + base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    if (m_lock)
        m_lock->unlock();
}

int SingleInstance::TryAcquire()
{
    if (m_owner)
        return 1;
    if (m_lockPath.isEmpty())
        return kEFail;
    const QFileInfo info(m_lockPath);
    if (info.exists() && !info.isFile()) {
        m_problem = QStringLiteral("%1 is in the way of the instance lock").arg(m_lockPath);
        return kEInvalidArg;
    }
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(m_lockPath);
        // A lock is stale only when its process is gone, never by its age.
        m_lock->setStaleLockTime(0);
    }
    if (m_lock->tryLock(0)) {
        m_owner = true;
        return 1;
    }
    switch (m_lock->error()) {
    case QLockFile::LockFailedError:
        return 0;
    default:
        m_problem = QStringLiteral("the instance lock %1 cannot be made").arg(m_lockPath);
        return kEFail;
    }
}

SingleInstance::SendResult SingleInstance::Send(const QByteArray& request, bool waitForAnswer)
{
    if (m_serverPath.isEmpty())
        return SendResult::NoInstance;
    // The holder would cut the line off and drop the connection: say so
    // here instead of letting it look like a holder that does not answer.
    if (request.size() + 1 > kMaxRequestLine) {
        m_problem = QStringLiteral("the request is %1 bytes long, and the running program takes at most %2")
                        .arg(request.size() + 1)
                        .arg(kMaxRequestLine);
        return SendResult::TooLong;
    }
    QLocalSocket socket;
    socket.connectToServer(m_serverPath);
    if (!socket.waitForConnected(kConnectMs))
        return SendResult::NoInstance;
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(kAnswerMs)) {
        m_problem = QStringLiteral("the running program did not take the request");
        return SendResult::Failed;
    }
    if (!waitForAnswer) {
        socket.disconnectFromServer();
        return SendResult::Sent;
    }
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerMs)) {
            m_problem = QStringLiteral("the running program did not answer the request");
            return SendResult::Failed;
        }
    }
    if (socket.readLine().trimmed() != "ok") {
        m_problem = QStringLiteral("the running program refused the request");
        return SendResult::Failed;
    }
    return SendResult::Sent;
}

bool SingleInstance::Listen(Handler handler)
{
    if (!m_owner || m_serverPath.isEmpty())
        return false;
    m_handler = std::move(handler);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock makes any socket file left under the name a leftover.
    QLocalServer::removeServer(m_serverPath);
    if (!m_server->listen(m_serverPath)) {
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
    return true;
}

void SingleInstance::OnConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!PeerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard]() {
            if (!guard)
                return;
            while (guard && guard->canReadLine()) {
                // readLine keeps a byte for a terminator: one more for a
                // whole line of the limit's length.
                const QByteArray raw = guard->readLine(kMaxRequestLine + 1);
                // Cut off by the limit: longer than any request of ours.
                if (!raw.endsWith('\n')) {
                    guard->abort();
                    return;
                }
                const bool done = m_handler && m_handler(raw.trimmed());
                if (guard) {
                    guard->write(done ? "ok\n" : "fail\n");
                    guard->flush();
                }
            }
            // A request longer than any we know is not one of ours.
            if (guard && guard->bytesAvailable() > kMaxRequestLine)
                guard->abort();
        });
    }
}

} // namespace platform
