// SPDX-License-Identifier: MIT
#include "helpers/RangeServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// Serves one body from memory over plain sockets, whole or from an offset, and can slow an answer
// down or cut it at a chosen byte. Start opens the listening socket and runs Serve on a thread,
// which accepts a connection, has Answer read the request and reply, closes it and turns to the
// next, so one is handled at a time. A mutex guards the body, its validators, the cuts and the
// recorded headers, and Answer works on copies taken under it. Header names must be passed in
// lower case, as the search runs on a lowered copy.
std::string HeaderOf(const std::string& request, const char* name)
{
    std::string lower = request;
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::string key = std::string("\r\n") + name + ":";
    const size_t at = lower.find(key);
    if (at == std::string::npos)
        return std::string();
    size_t begin = at + key.size();
    const size_t end = request.find("\r\n", begin);
    while (begin < end && request[begin] == ' ')
        ++begin;
    return request.substr(begin, end - begin);
}

bool SendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // has gone away into an error return; otherwise SIGPIPE could end the whole test program.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

RangeServer::RangeServer() = default;

RangeServer::~RangeServer() { Stop(); }

void RangeServer::SetFile(std::string body, std::string etag, std::string lastModified)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_body = std::move(body);
    m_etag = std::move(etag);
    m_lastModified = std::move(lastModified);
}

void RangeServer::AddCut(std::int64_t offset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cuts.push_back(offset);
}

std::vector<std::pair<std::string, std::string>> RangeServer::RangeHeaders() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rangeHeaders;
}

bool RangeServer::Start()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    if (::inet_pton(AF_INET, m_address.c_str(), &address.sin_addr) != 1)
        return false;
    socklen_t length = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listen, 8) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
    return true;
}

// A second call finds no joinable thread and returns, so the destructor may follow an explicit
// Stop. The join comes before the close because Serve still polls the socket until it ends.
void RangeServer::Stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    m_thread.join();
    ::close(m_listen);
    m_listen = -1;
}

QString RangeServer::Url(const QString& path) const
{
    return QStringLiteral("http://%1:%2%3").arg(QString::fromStdString(m_address)).arg(m_port).arg(path);
}

FeedItem RangeServer::Episode(const QString& title, const QString& path) const
{
    FeedItem item;
    item.title = title;
    item.enclosure.url = Url(path);
    item.enclosure.type = QStringLiteral("audio/mpeg");
    std::lock_guard<std::mutex> lock(m_mutex);
    item.enclosure.length = std::int32_t(m_body.size());
    return item;
}

void RangeServer::Serve()
{
    while (!m_stopping) {
        // Waits at most 50 ms at a time, so that a stop is noticed without a client connecting.
        pollfd p {m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        m_answering = true;
        Answer(fd);
        ::close(fd);
        m_answering = false;
    }
}

void RangeServer::Answer(int fd)
{
    std::string request;
    char buffer[4096];
    // Reads up to the blank line that ends the headers, however the bytes are split, and gives up
    // growing at 64 KiB.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd p {fd, POLLIN, 0};
        if (m_stopping || ::poll(&p, 1, 50) < 0)
            return;
        if (!(p.revents & POLLIN))
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, size_t(n));
    }
    const int index = m_requests++;
    // Runs on the server's thread without the mutex and before the copies below, so a hook that
    // calls SetFile or AddCut affects this very answer. The first request has index 0.
    if (m_beforeAnswer)
        m_beforeAnswer(index);
    const std::string range = HeaderOf(request, "range");
    const std::string ifRange = HeaderOf(request, "if-range");

    std::string body;
    std::string etag;
    std::string lastModified;
    std::int64_t cut = -1;
    {
        // One lock for all the copies keeps the body and its validators from the same SetFile
        // call.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rangeHeaders.emplace_back(range, ifRange);
        body = m_body;
        etag = m_etag;
        lastModified = m_lastModified;
        // Each request uses up one cut, in the order they were added.
        if (!m_cuts.empty()) {
            cut = m_cuts.front();
            m_cuts.pop_front();
        }
    }
    const std::int64_t size = std::int64_t(body.size());
    std::int64_t from = 0;
    // Only "bytes=N-", the one form a resume asks for.
    const bool asked = m_honours && range.rfind("bytes=", 0) == 0 && range.back() == '-';
    // If-Range may name either validator. When it matches neither, the file has changed since, and
    // the client gets all of it with a 200 instead of a part that would not fit what it holds.
    const bool current = ifRange.empty() || ifRange == etag || ifRange == lastModified;
    std::string head;
    if (asked && current) {
        // For "bytes=100-" the number parsed is 100, as stoll stops at the dash. A body of 1000
        // bytes then gives "bytes 100-999/1000" and a length of 900.
        from = std::stoll(range.substr(6));
        if (from >= size) {
            head = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size)
                + "\r\nContent-Length: 0\r\n";
            // Leaves the sending loop below with nothing to do, to match the length of 0.
            from = size;
        } else {
            head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-"
                + std::to_string(size - 1) + "/" + std::to_string(size)
                + "\r\nContent-Length: " + std::to_string(size - from) + "\r\n";
        }
    } else {
        head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n";
    }
    head += "Content-Type: audio/mpeg\r\nAccept-Ranges: bytes\r\nConnection: close\r\n";
    if (!etag.empty())
        head += "ETag: " + etag + "\r\n";
    if (!lastModified.empty())
        head += "Last-Modified: " + lastModified + "\r\n";
    head += "\r\n";
    if (!SendAll(fd, head.data(), head.size()))
        return;

    const auto started = std::chrono::steady_clock::now();
    std::int64_t sentHere = 0;
    for (std::int64_t at = from; at < size && !m_stopping;) {
        // A cut is an offset in the file, not in the answer. With a cut of 20000 and a start at 0,
        // the chunks are 16384 and 3616, and the next one is 0, which ends the answer short of its
        // Content-Length.
        std::int64_t chunk = std::min<std::int64_t>(16384, size - at);
        if (cut >= 0)
            chunk = std::min(chunk, cut - at);
        if (chunk <= 0)
            return; // cut: the connection closes in the middle of the body
        // The rate is in bytes per second: at 16000, the chunk after the first 16384 bytes is due
        // 1.024 seconds after the start. Sleeping at most 50 ms at a time lets a stop or a new
        // rate take effect soon.
        if (const std::int64_t rate = m_rate; rate > 0) {
            const auto due = started + std::chrono::microseconds(sentHere * 1000000 / rate);
            if (std::chrono::steady_clock::now() < due) {
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    due - std::chrono::steady_clock::now(), std::chrono::milliseconds(50)));
                continue;
            }
        }
        if (!SendAll(fd, body.data() + at, size_t(chunk)))
            return;
        m_sent += chunk;
        sentHere += chunk;
        at += chunk;
    }
}
