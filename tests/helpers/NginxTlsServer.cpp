// SPDX-License-Identifier: MIT
#include "helpers/NginxTlsServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A free port, held by a bound socket until nginx listens on it too: with
// both sockets sharing the port (SO_REUSEPORT), no test running beside this
// one can be given the port in between and answer in nginx's place.
int HeldFreePort(std::vector<int>& holds)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    // Handed over before bind can fail, so the caller's PortHolds closes the descriptor also when
    // 0 is returned.
    holds.push_back(fd);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    // The port stays 0, which asks the kernel to pick a free one; getsockname then reads back its
    // choice.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    return port;
}

// Closes the held sockets on every way out of Start. They are bound but never listen, so they take
// no connections away from nginx.
struct PortHolds {
    std::vector<int> fds;
    ~PortHolds()
    {
        for (const int fd : fds)
            ::close(fd);
    }
};

// A completed connect shows that nginx is listening, because a held socket that is only bound
// refuses connections. The probe is closed without sending anything.
bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

QString FindTool(const QString& name)
{
    // nginx lives in sbin, which a plain user's PATH often lacks.
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

} // namespace

NginxTlsServer::NginxTlsServer(std::vector<bool> http2)
    : m_http2(std::move(http2))
{
    // Made here and not in Start, so that AddFile has a folder to write to from the beginning.
    QDir(m_dir.path()).mkpath(QStringLiteral("www"));
}

// Asks nginx to end and kills it only after 10 seconds. The waits matter: nginx has its
// configuration, logs and served files in m_dir, which is removed when the members are destroyed
// after this body.
NginxTlsServer::~NginxTlsServer()
{
    if (m_nginx.state() != QProcess::NotRunning) {
        m_nginx.terminate();
        if (!m_nginx.waitForFinished(10000)) {
            m_nginx.kill();
            m_nginx.waitForFinished(10000);
        }
    }
}

// With both tools absent the result is "nginx, openssl".
QString NginxTlsServer::Missing()
{
    QStringList missing;
    for (const QString& tool : {QStringLiteral("nginx"), QStringLiteral("openssl")}) {
        if (FindTool(tool).isEmpty())
            missing << tool;
    }
    return missing.join(QStringLiteral(", "));
}

bool NginxTlsServer::AddFile(const QString& name, const QByteArray& bytes)
{
    // Only www itself is created, so a name with a subfolder in it fails to open. A short write
    // counts as a failure too.
    QFile file(m_dir.filePath(QStringLiteral("www/") + name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs openssl inside the temporary folder, which is why the callers can pass bare file names such
// as ca.key. Its error output is merged into the standard output so that one readAll collects both
// for Error().
bool NginxTlsServer::RunTool(const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.setWorkingDirectory(m_dir.path());
    tool.start(FindTool(QStringLiteral("openssl")), arguments);
    const bool finished = tool.waitForFinished(30000);
    if (finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
        return true;
    // The first argument is the subcommand, so a failed request reads "openssl req: " and then
    // what openssl printed.
    m_error = QStringLiteral("openssl %1: %2").arg(arguments.first(), QString::fromLocal8Bit(tool.readAll()));
    return false;
}

// Works in three steps that build on each other: a self-signed authority, a key and signing
// request for the server, and the server's certificate signed by that authority. The && chain
// stops at the first step that fails, and RunTool has then stored its output.
bool NginxTlsServer::MakeCertificates()
{
    // -nodes leaves the keys without a passphrase, so that neither openssl nor nginx stops to ask
    // for one.
    const QStringList ecKey {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    QFile extensions(m_dir.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly)
        || extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n") <= 0)
        return false;
    // Closing flushes the text to disk before openssl, another process, reads it.
    extensions.close();
    return RunTool(QStringList {QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
               + QStringList {QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=Loopback Test Authority"), QStringLiteral("-addext"),
                   QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                   QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"), QStringLiteral("-keyout"),
                   QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem")})
        && RunTool(QStringList {QStringLiteral("req")} + ecKey
            + QStringList {QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                QStringLiteral("server.csr")})
        && RunTool({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
            QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
            QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
            QStringLiteral("server.ext"), QStringLiteral("-out"), QStringLiteral("server.pem")});
}

bool NginxTlsServer::Start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!MakeCertificates())
        return false;
    const QString dir = m_dir.path();
    QByteArray servers;
    // Filled in the order of m_http2, so an entry's index there is also the server number that Url
    // takes and Requests reports.
    m_ports.clear();
    // Let go once nginx listens (the function's end, either way).
    PortHolds holds;
    for (const bool http2 : m_http2) {
        const int port = HeldFreePort(holds.fds);
        m_ports.push_back(port);
        servers += QStringLiteral("  server { listen 127.0.0.1:%1 ssl reuseport%2; root %3/www;\n"
                                  "    ssl_certificate %3/server.pem; ssl_certificate_key %3/server.key; }\n")
                       .arg(port)
                       .arg(http2 ? QStringLiteral(" http2") : QString())
                       .arg(dir)
                       .toUtf8();
    }
    // One process, no daemon: the fixture owns it and stops it. The log
    // names the connection (nginx's serial number) of every request.
    const QByteArray config
        = QStringLiteral("daemon off;\nmaster_process off;\npid %1/nginx.pid;\n"
                         "error_log %1/error.log warn;\n"
                         "events { worker_connections 256; }\n"
                         "http {\n"
                         "  log_format counted '$server_port $connection "
                         "$connection_requests $server_protocol $status $uri';\n"
                         "  access_log %1/access.log counted;\n"
                         "  client_body_temp_path %1; proxy_temp_path %1; fastcgi_temp_path %1;\n"
                         "  uwsgi_temp_path %1; scgi_temp_path %1;\n"
                         "  keepalive_requests 10000;\n"
                         "  types { application/rss+xml xml; }\n")
              .arg(dir)
              .toUtf8()
        + servers + "}\n";
    QFile file(m_dir.filePath(QStringLiteral("nginx.conf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        m_error = QStringLiteral("cannot write the configuration");
        return false;
    }
    file.close();
    m_nginx.setProcessChannelMode(QProcess::MergedChannels);
    // The -p and -e options keep the prefix and the earliest error messages in the temporary
    // folder, not in the built-in system paths, which a plain user often cannot write to.
    m_nginx.start(FindTool(QStringLiteral("nginx")),
        {QStringLiteral("-p"), dir, QStringLiteral("-e"), m_dir.filePath(QStringLiteral("error.log")),
            QStringLiteral("-c"), m_dir.filePath(QStringLiteral("nginx.conf"))});
    if (!m_nginx.waitForStarted(10000)) {
        m_error = QStringLiteral("nginx did not start");
        return false;
    }
    // One deadline of 10 seconds covers all the ports together, not each of them.
    QDeadlineTimer deadline(10000);
    for (const int port : m_ports) {
        while (!Accepts(port)) {
            if (m_nginx.state() == QProcess::NotRunning || deadline.hasExpired()) {
                // A failure may be told on the process's output or in the log file, so the message
                // carries both.
                QFile log(m_dir.filePath(QStringLiteral("error.log")));
                log.open(QIODevice::ReadOnly);
                m_error = QStringLiteral("nginx is not listening on %1: %2 %3")
                              .arg(port)
                              .arg(QString::fromLocal8Bit(m_nginx.readAll()),
                                  QString::fromLocal8Bit(log.readAll()));
                return false;
            }
            QThread::msleep(10);
        }
    }
    return true;
}

QString NginxTlsServer::Url(int server, const QString& name) const
{
    // Needs Start first, as the ports are unknown until then; at() throws for an index without a
    // port.
    return QStringLiteral("https://127.0.0.1:%1/%2").arg(m_ports.at(std::size_t(server))).arg(name);
}

QString NginxTlsServer::CaFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }

std::vector<NginxTlsServer::Request> NginxTlsServer::Requests() const
{
    std::vector<Request> requests;
    QFile log(m_dir.filePath(QStringLiteral("access.log")));
    // No log yet means no requests, not an error.
    if (!log.open(QIODevice::ReadOnly))
        return requests;
    while (!log.atEnd()) {
        // A line "40001 7 2 HTTP/2.0 200 /a.mp3" is the second request on connection 7, sent to
        // the server on port 40001. The order of the fields has to match log_format in Start.
        const QList<QByteArray> fields = log.readLine().trimmed().split(' ');
        // Skips lines of another shape. nginx logs $uri decoded, so a file name with a space would
        // give seven fields and its requests would not be counted.
        if (fields.size() != 6)
            continue;
        Request request;
        const int port = fields[0].toInt();
        // Turns the port back into the server number; a port that matches none leaves it at -1.
        for (std::size_t i = 0; i < m_ports.size(); ++i) {
            if (m_ports[i] == port)
                request.server = int(i);
        }
        request.connection = fields[1].toLong();
        request.requestOnConnection = fields[2].toInt();
        request.protocol = QString::fromLatin1(fields[3]);
        request.status = fields[4].toInt();
        request.path = QString::fromUtf8(fields[5]);
        requests.push_back(request);
    }
    return requests;
}
