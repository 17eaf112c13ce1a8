// SPDX-License-Identifier: MIT
#pragma once

#include <httplib.h>

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

/// An HTTP (or HTTPS) server on 127.0.0.1 in the test process, on a port of
/// its own, counting every request it receives. Add routes through Http()
/// before Start.
class LoopbackServer {
public:
    LoopbackServer();
    /// HTTPS with the certificate and key of these PEM files.
    LoopbackServer(const QString& certFile, const QString& keyFile);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& Http() { return *m_server; }
    /// Another loopback address to bind (127.0.0.2 ...), before Start.
    void SetAddress(const QString& address) { m_address = address; }
    /// Binds and serves; false when the server could not start.
    bool Start();
    int Port() const { return m_port; }
    /// "http://<address>:<port>" followed by the path.
    QString Url(const QString& path) const;
    /// Requests received so far, whatever their answer.
    int Hits() const { return m_hits; }

    /// For handlers that stall: sleeps until the server stops or the time is
    /// up. Returns false when the server is stopping.
    bool Stall(int ms) const;

private:
    void Init();

    std::unique_ptr<httplib::Server> m_server;
    bool m_https = false;
    QString m_address = QStringLiteral("127.0.0.1");
    int m_port = 0;
    std::atomic<int> m_hits {0};
    std::atomic<bool> m_stopping {false};
    std::thread m_thread;
};
