// SPDX-License-Identifier: MIT
#include "helpers/LoopbackServer.h"

#include <QFile>

#include <chrono>

// Runs an httplib server on a thread of its own while the test goes on in the calling thread. Both
// constructors end in Init, which installs the request counter; Start binds before it launches the
// thread, so the port is known by then, and the destructor stops the server and joins.
LoopbackServer::LoopbackServer()
    : m_server(std::make_unique<httplib::Server>())
{
    Init();
}

LoopbackServer::LoopbackServer(const QString& certFile, const QString& keyFile)
    : m_server(std::make_unique<httplib::SSLServer>(
        QFile::encodeName(certFile).constData(), QFile::encodeName(keyFile).constData()))
    , m_https(true)
{
    Init();
}

void LoopbackServer::Init()
{
    // Unhandled passes the request on to the routes, so counting changes no answer.
    m_server->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
        ++m_hits;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Short keep-alive waits let the server stop promptly.
    m_server->set_keep_alive_timeout(1);
}

LoopbackServer::~LoopbackServer()
{
    // Set before stop() so that a handler waiting in Stall gives up within about 5 ms and does not
    // hold up the join.
    m_stopping = true;
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool LoopbackServer::Start()
{
    if (!m_server->is_valid())
        return false;
    m_port = m_server->bind_to_any_port(m_address.toStdString());
    if (m_port <= 0)
        return false;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_server->is_running();
}

QString LoopbackServer::Url(const QString& path) const
{
    return QStringLiteral("%1://%2:%3%4").arg(m_https ? "https" : "http", m_address).arg(m_port).arg(path);
}

bool LoopbackServer::Stall(int ms) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (m_stopping)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !m_stopping;
}
