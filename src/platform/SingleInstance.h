// SPDX-License-Identifier: MIT
// One running instance per instance name, user and device root: a lock file
// held for the life of the process, and a local socket that only this user can open,
// through which later starts ask the first instance to come forward or to
// reload.
#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int kEFail = int(0x80004005u);
    static constexpr int kEInvalidArg = int(0x80070057u);
    /// E_ABORT: the running instance was reached and did not take the request.
    static constexpr int kEAbort = int(0x80004004u);
    /// The longest request line, its line break included, that the holder
    /// reads: room for an open request with a percent-encoded path of
    /// PATH_MAX bytes.
    static constexpr qint64 kMaxRequestLine = 16 * 1024;

    enum class SendResult {
        NoInstance, ///< nobody listens under the name (yet)
        Sent, ///< delivered, and answered when an answer was asked for
        Failed, ///< reached, but the request was not carried out
        TooLong, ///< longer than kMaxRequestLine: never sent
    };

    /// Instances of one name on different device roots are different devices
    /// and never meet.
    SingleInstance(const QString& instanceName, const QString& deviceRoot, QObject* parent = nullptr);
    ~SingleInstance() override;

    /// One attempt at the name: 1 when this process now holds it, 0 when
    /// another process does, kEInvalidArg when something other than a lock
    /// sits under the name, kEFail for any other failure.
    int TryAcquire();
    bool IsOwner() const { return m_owner; }

    /// Sends one request line to the instance holding the name. Problem()
    /// says why when the result is Failed or TooLong.
    SendResult Send(const QByteArray& request, bool waitForAnswer);

    /// The handler answers a request; true when it was carried out.
    using Handler = std::function<bool(const QByteArray& request)>;
    /// The holder of the name listens for later starts. Only the owner listens.
    bool Listen(Handler handler);

    QString LockPath() const { return m_lockPath; }
    QString ServerPath() const { return m_serverPath; }
    /// The folder of this user's locks and sockets: the first of
    /// XDG_RUNTIME_DIR, "<temp>/podcasts-<uid>" and "~/.cache/podcasts-run"
    /// that is a folder of this user's that no one else can enter (created so
    /// when missing). A folder someone else made or opened is passed over.
    /// Empty when none is.
    static QString RuntimeFolder();
    /// Why there is no lock when TryAcquire fails, or why a request was not
    /// taken, in words for the user.
    QString Problem() const { return m_problem; }

private:
    void OnConnection();

    QString m_lockPath;
    QString m_serverPath;
    QString m_problem;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    Handler m_handler;
    bool m_owner = false;
};

} // namespace platform
