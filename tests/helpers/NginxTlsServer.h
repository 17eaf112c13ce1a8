// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <vector>

/// A real nginx on 127.0.0.1 serving the files of one folder over TLS, on
/// one port per server (each its own host as far as a client can tell), with
/// a certificate signed by a certificate authority made for this fixture.
/// Its access log tells which connection carried each request, so tests
/// count connections and HTTP/2 streams at the server.
class NginxTlsServer {
public:
    /// One server per entry: true speaks HTTP/2 (and HTTP/1.1 to clients
    /// that ask for it), false HTTP/1.1 only.
    explicit NginxTlsServer(std::vector<bool> http2);
    ~NginxTlsServer();
    NginxTlsServer(const NginxTlsServer&) = delete;
    NginxTlsServer& operator=(const NginxTlsServer&) = delete;

    /// What the fixture needs and this system lacks ("nginx", "openssl"),
    /// empty when nothing is missing.
    static QString Missing();

    /// A file of the served folder, before or after Start.
    bool AddFile(const QString& name, const QByteArray& bytes);
    /// Makes the certificates, writes the configuration and starts nginx;
    /// false with Error() when any step fails.
    bool Start();
    QString Error() const { return m_error; }

    /// "https://127.0.0.1:<port of the server>/<name>".
    QString Url(int server, const QString& name) const;
    /// The authority's certificate (PEM), for the client to trust.
    QString CaFile() const;

    struct Request {
        int server = -1;
        long connection = 0; ///< nginx's serial number of the connection
        int requestOnConnection = 0; ///< 1 for the connection's first
        QString protocol; ///< "HTTP/1.1", "HTTP/2.0"
        int status = 0;
        QString path;
    };
    /// Every request logged so far, in the order nginx finished them.
    std::vector<Request> Requests() const;

private:
    bool MakeCertificates();
    bool RunTool(const QStringList& arguments);

    std::vector<bool> m_http2;
    std::vector<int> m_ports;
    QTemporaryDir m_dir;
    QProcess m_nginx;
    QString m_error;
};
