// SPDX-License-Identifier: MIT
#include "net/HttpTransfer.h"

#include "feeds/XmlNode.h"
#include "net/ConnectionPool.h"
#include "net/TransferFailureText.h"

#include "platform/Device.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/Trace.h"
#include "settings/CSettings.h"
#include "util/FileUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// libcurl's receive buffer: the body passes through it on its way to the
// file, so memory stays this size whatever the size of the body, while one
// read and one write per buffer keep up with a fast network.
constexpr long kReceiveBuffer = 128 * 1024;
constexpr long kMaxRedirects = 10;
constexpr int kMaxUserAgent = 256;
const QString kDefaultUserAgent = QStringLiteral("Quorvex/1.0");
const QString kWhere = QStringLiteral("HttpTransfer::Run");
const QString kNetworkKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Network");
const QString kMaxFeedBytesValue = QStringLiteral("MaxFeedBytes");
constexpr long kNotModified = 304;
// How finely the minimum-rate rule looks back over its window.
constexpr int kRateSamplesPerWindow = 16;

static_assert(HttpTransfer::kDefaultFeedSizeCap == kMaxXmlDocumentBytes,
    "a feed the readers accept from a file must also be fetchable");

void EnsureCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A control character (a line break above all) in a header value would end
// the header line and let the value add lines of its own.
bool HasControlCharacter(const QString& value)
{
    return std::any_of(
        value.cbegin(), value.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// A setting that cannot be sent as it is falls back to the program's own
// name: every request still goes out, and with a value the user can see in
// the trace line, rather than every update and download failing over it.
QString UserAgent(const Registry& registry)
{
    const auto value = registry.GetString(Hive::LocalMachine,
        QStringLiteral("Security\\Internet Explorer\\User Agent"), QStringLiteral("CustomBase"));
    if (!value || value->isEmpty())
        return kDefaultUserAgent;
    const QString agent = value->left(kMaxUserAgent);
    if (HasControlCharacter(agent)) {
        Trace::Write(QStringLiteral("User Agent setting holds a control character; the default is sent\r\n"));
        return kDefaultUserAgent;
    }
    return agent;
}

bool IsSuccessStatus(long status) { return status >= 200 && status <= 299; }

bool IsRedirectStatus(long status) { return status >= 300 && status <= 399; }

// An unqualified host name never leaves the device, as on the handheld: not
// as the first address and not as the target of a redirect.
bool IsFetchable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && url.host().contains(QLatin1Char('.'));
}

// A stored value that could end the header line is never sent.
QByteArray HeaderValue(const QString& value)
{
    const QString trimmed = value.trimmed();
    return HasControlCharacter(trimmed) ? QByteArray() : trimmed.toLatin1();
}

// Only what the transfer itself may have put there is ever removed: a
// device node or a pipe named as the destination stays.
void RemoveDestination(const QByteArray& hostPath)
{
    if (hostPath.isEmpty())
        return;
    struct stat st { };
    if (::lstat(hostPath.constData(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        ::unlink(hostPath.constData());
}

std::uint32_t ErrorOfCurl(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return ERROR_SUCCESS;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_URL_MALFORMAT:
        return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return ERROR_INTERNET_SEC_CERT_ERRORS;
    case CURLE_SSL_CONNECT_ERROR:
        return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_TOO_MANY_REDIRECTS:
        return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_SEND_ERROR:
        return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_OUT_OF_MEMORY:
        return ERROR_OUTOFMEMORY;
    default:
        return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// The curl handles of a run, each freed by its own deleter.
struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct HeaderListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;

// A line that cannot be added leaves the list as it was.
void AppendHeader(HeaderList& list, const char* line)
{
    curl_slist* grown = curl_slist_append(list.get(), line);
    if (grown && !list)
        list.reset(grown);
}

// An easy handle on a multi handle for one scope: the multi handle lets go of
// it before either of them is cleaned up.
class MultiMembership {
public:
    MultiMembership(CURLM* multi, CURL* easy)
        : m_multi(multi)
        , m_easy(easy)
        , m_added(curl_multi_add_handle(multi, easy) == CURLM_OK)
    {
    }
    ~MultiMembership()
    {
        if (m_added)
            curl_multi_remove_handle(m_multi, m_easy);
    }
    MultiMembership(const MultiMembership&) = delete;
    MultiMembership& operator=(const MultiMembership&) = delete;

    bool Added() const { return m_added; }

private:
    CURLM* m_multi;
    CURL* m_easy;
    bool m_added;
};

} // namespace

// The state of one run, owned by the worker thread. What it finds out goes
// into the transfer's result once, at the end.
struct HttpTransfer::Run {
    Run(HttpTransfer& transfer, const Request& request)
        : self(transfer)
        , request(request)
        , ifNoneMatch(HeaderValue(request.etag))
        , ifModifiedSince(HeaderValue(request.lastModified))
    {
        idle.start();
        total.start();
    }
    ~Run() { CloseDestination(); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    HttpTransfer& self;
    const Request& request;
    // The validators as they go out; a value that cannot is not sent.
    const QByteArray ifNoneMatch;
    const QByteArray ifModifiedSince;
    QUrl url;
    bool accepted = false;
    QByteArray hostPath;
    // The easy handle outlives the list it sends.
    HeaderList headers;
    EasyHandle easy;
    int fd = -1;
    QElapsedTimer idle; // restarted by every sign of progress
    QElapsedTimer total; // the run's age, for the deadline
    bool requestSent = false; // it has a connection, and the request goes out
    long status = 0;
    bool timedOut = false;
    Failure timeout = Failure::TimedOut; // which rule ran out
    bool awaitingBody = false; // the final response's headers said 2xx
    bool statusRejected = false;
    bool fileFailed = false;
    std::uint32_t fileError = 0;
    bool writeFailed = false;
    int writeErrno = 0;
    bool limitReached = false;
    bool overCap = false;
    bool redirectRefused = false;
    QString refusedHost;
    // A 206 that does not start where the kept bytes end cannot be appended.
    bool rangeRefused = false;
    bool resumed = false;
    std::int64_t rangeFirst = -1;
    std::int64_t completeLength = 0;
    char curlError[CURL_ERROR_SIZE] = {};

    // The response being read; a redirect or an interim answer starts anew.
    long responseCode = 0;
    QByteArray phrase;
    QByteArray etag;
    QByteArray lastModified;
    bool encoded = false;

    // The minimum-rate rule: every byte of headers and (decoded) body, and
    // the counts at moments over the last window, from the answer's start.
    std::int64_t arrived = 0;
    bool rateStarted = false;
    std::deque<std::pair<qint64, std::int64_t>> samples;

    // The multi handle that Abort wakes, for as long as one is published.
    struct Published {
        Published(HttpTransfer& transfer, void* multi)
            : transfer(transfer)
        {
            QMutexLocker lock(&transfer.m_endMutex);
            transfer.m_multi = multi;
        }
        ~Published()
        {
            QMutexLocker lock(&transfer.m_endMutex);
            transfer.m_multi = nullptr;
        }
        Published(const Published&) = delete;
        Published& operator=(const Published&) = delete;
        HttpTransfer& transfer;
    };

    CURLcode Perform(const QByteArray& userAgent);
    /// On a multi handle of the run's own, on this thread.
    CURLcode PerformAlone();
    /// The waits of the request ran out (timedOut and timeout tell which);
    /// otherwise lowers waitMs to when they must be checked again.
    bool Overdue(int& waitMs);
    bool OpenDestination();
    void CloseDestination();
    size_t OnBody(const char* data, size_t size);
    bool OnHeaderLine(const char* data, size_t size);
    bool OnStatusLine(const QByteArray& line);
    bool OnHeader(const QByteArray& name, const QByteArray& value);
    bool OnEndOfHeaders();
    bool TooSlow();
    bool OpenForAppend();
    bool Conditional() const { return !ifNoneMatch.isEmpty() || !ifModifiedSince.isEmpty(); }
    int RateStepMs() const { return std::max(request.minRateWindowMs / kRateSamplesPerWindow, 1); }
};

bool HttpTransfer::Run::OpenDestination()
{
    if (hostPath.isEmpty()) {
        fileFailed = true;
        fileError = ERROR_INVALID_NAME;
        return false;
    }
    // The old file goes first, so that a failed run cannot leave it behind.
    RemoveDestination(hostPath);
    bool folderReady = false;
    if (!request.toHostPath) {
        const QString device = Device::Normalize(request.destination);
        const qsizetype slash = device.lastIndexOf(QLatin1Char('\\'));
        const QString folder = slash > 0 ? device.left(slash) : QString();
        // A missing top folder is a storage that is not there (a card taken
        // out): creating it would put the file on the device's own storage.
        const QString top = folder.section(QLatin1Char('\\'), 0, 1);
        SetLastError(ERROR_SUCCESS);
        if (!top.isEmpty() && !FileSystem::IsFolder(top)) {
            fileError = ERROR_DEVICE_REMOVED;
        } else {
            folderReady = folder.isEmpty() || CreateFolderPath(folder);
            if (!folderReady)
                fileError = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_PATH_NOT_FOUND;
        }
    } else {
        folderReady = QDir().mkpath(QFileInfo(QString::fromLocal8Bit(hostPath)).absolutePath());
        if (!folderReady)
            fileError = ERROR_PATH_NOT_FOUND;
    }
    if (!folderReady) {
        fileFailed = true;
        return false;
    }
    fd = ::open(hostPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        fileFailed = true;
        fileError = ErrorFromErrno(errno);
        return false;
    }
    return true;
}

void HttpTransfer::Run::CloseDestination()
{
    if (fd < 0)
        return;
    // A write the storage only refuses at the close still fails the run.
    if (::close(fd) != 0 && !writeFailed) {
        writeFailed = true;
        writeErrno = errno;
    }
    fd = -1;
}

bool HttpTransfer::Run::OnHeaderLine(const char* data, size_t size)
{
    idle.restart();
    if (!rateStarted) {
        rateStarted = true;
        samples.emplace_back(total.elapsed(), arrived);
    }
    arrived += std::int64_t(size);
    QByteArray line(data, qsizetype(size));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return OnEndOfHeaders();
    if (line.startsWith("HTTP/"))
        return OnStatusLine(line);
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return true;
    return OnHeader(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
}

bool HttpTransfer::Run::OnStatusLine(const QByteArray& line)
{
    // "HTTP/1.1 404 Not Found": the version, the code, the phrase.
    const QList<QByteArray> parts = line.split(' ');
    responseCode = parts.size() > 1 ? parts[1].toLong() : 0;
    phrase = parts.size() > 2 ? line.mid(parts[0].size() + parts[1].size() + 2).trimmed() : QByteArray();
    etag.clear();
    lastModified.clear();
    encoded = false;
    rangeFirst = -1;
    completeLength = 0;
    return true;
}

bool HttpTransfer::Run::OnHeader(const QByteArray& name, const QByteArray& value)
{
    if (name == "etag") {
        etag = value;
    } else if (name == "last-modified") {
        lastModified = value;
    } else if (name == "content-range") {
        // "bytes 100-199/200", or "bytes */200" with a 416.
        const QByteArray spec = value.trimmed();
        const qsizetype slash = spec.lastIndexOf('/');
        const qsizetype dash = spec.indexOf('-');
        completeLength = slash > 0 ? spec.mid(slash + 1).trimmed().toLongLong() : 0;
        rangeFirst
            = spec.startsWith("bytes ") && dash > 6 ? spec.mid(6, dash - 6).trimmed().toLongLong() : -1;
    } else if (name == "content-encoding") {
        encoded = !value.isEmpty() && value.toLower() != "identity";
    } else if (name == "location" && IsRedirectStatus(responseCode)) {
        // Checked before it is followed, so that nothing reaches the target.
        char* current = nullptr;
        curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &current);
        const QUrl base(QString::fromUtf8(current ? current : ""));
        const QUrl target = base.resolved(QUrl(QString::fromUtf8(value), QUrl::TolerantMode));
        if (!IsFetchable(target)) {
            redirectRefused = true;
            refusedHost
                = target.host().isEmpty() ? target.toDisplayString(QUrl::RemoveUserInfo) : target.host();
            return false;
        }
    }
    return true;
}

bool HttpTransfer::Run::OnEndOfHeaders()
{
    if (fd >= 0 || awaitingBody || fileFailed)
        return true;
    long code = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &code);
    // Redirects and interim responses end their headers too; only the
    // final answer's status decides, and only 2xx is the body we asked for.
    if (!IsSuccessStatus(code))
        return true;
    status = code;
    curl_off_t length = -1;
    curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // A compressed answer announces its compressed length: once decoded, the
    // body has no length known beforehand.
    const bool decoded = encoded && request.acceptEncoding;
    const std::int64_t announced = length > 0 && !decoded ? std::int64_t(length) : 0;
    if (request.sizeCap > 0 && announced > request.sizeCap) {
        overCap = true; // not a byte of it is fetched
        return false;
    }
    if (code == 206) {
        if (request.rangeStart <= 0 || rangeFirst != request.rangeStart) {
            rangeRefused = true;
            return false;
        }
        self.m_contentLength = completeLength > 0 ? completeLength : request.rangeStart + announced;
        self.m_received = request.rangeStart;
        awaitingBody = true;
        resumed = OpenForAppend();
        return true;
    }
    self.m_contentLength = announced;
    awaitingBody = true;
    OpenDestination();
    return true;
}

bool HttpTransfer::Run::OpenForAppend()
{
    fd = hostPath.isEmpty() ? -1 : ::open(hostPath.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st { };
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < request.rangeStart
        || ::ftruncate(fd, request.rangeStart) != 0 || ::lseek(fd, 0, SEEK_END) != request.rangeStart) {
        fileFailed = true;
        fileError = fd < 0 ? ErrorFromErrno(errno) : ERROR_READ_FAULT;
        CloseDestination();
        return false;
    }
    return true;
}

bool HttpTransfer::Run::TooSlow()
{
    if (request.minRateWindowMs <= 0 || !rateStarted)
        return false;
    const qint64 now = total.elapsed();
    const qint64 window = request.minRateWindowMs;
    if (now - samples.back().first >= RateStepMs())
        samples.emplace_back(now, arrived);
    // The front is the latest moment at least a window ago.
    while (samples.size() > 1 && now - samples[1].first >= window)
        samples.pop_front();
    if (now - samples.front().first < window)
        return false;
    return (arrived - samples.front().second) * 1000 < request.minRate * window;
}

size_t HttpTransfer::Run::OnBody(const char* data, size_t size)
{
    idle.restart();
    arrived += std::int64_t(size);
    if (self.m_abortRequested)
        return CURL_WRITEFUNC_ERROR;
    if (fd < 0) {
        // A body without 2xx headers before it: an error page, never saved.
        long code = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &code);
        status = code;
        statusRejected = !IsSuccessStatus(code);
        return CURL_WRITEFUNC_ERROR;
    }

    // Progress is told in blocks of kBlockSize; with a size limit the run
    // stops after the block that passes it.
    std::int64_t take = std::int64_t(size);
    const std::int64_t before = self.m_received;
    if (request.sizeCap > 0 && before + take > request.sizeCap) {
        overCap = true;
        return CURL_WRITEFUNC_ERROR;
    }
    const std::int64_t limit = request.sizeLimit;
    if (limit > 0 && before + take > limit) {
        const std::int64_t blocks = (limit - before) / kBlockSize + 1;
        take = std::min(take, blocks * kBlockSize);
        limitReached = true;
    }

    const char* p = data;
    std::int64_t left = take;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            writeFailed = true;
            writeErrno = errno;
            return CURL_WRITEFUNC_ERROR;
        }
        p += n;
        left -= n;
    }

    if (request.pacedProgress) {
        // One message at most waits anyway: one count and one try per write.
        self.m_received += take;
        self.PostProgress(request);
    } else {
        for (std::int64_t done = 0; done < take; done += kBlockSize) {
            self.m_received += std::min(kBlockSize, take - done);
            self.PostProgress(request);
        }
    }
    return limitReached ? CURL_WRITEFUNC_ERROR : size;
}

CURLcode HttpTransfer::Run::Perform(const QByteArray& userAgent)
{
    // Always from the origin: caches on the way revalidate.
    AppendHeader(headers, "Cache-Control: no-cache");
    AppendHeader(headers, "Pragma: no-cache");
    if (!ifNoneMatch.isEmpty())
        AppendHeader(headers, QByteArray("If-None-Match: " + ifNoneMatch).constData());
    if (!ifModifiedSince.isEmpty())
        AppendHeader(headers, QByteArray("If-Modified-Since: " + ifModifiedSince).constData());
    // Our own Range header: libcurl's resume option fails a 200, which here
    // only means "start over".
    if (request.rangeStart > 0)
        AppendHeader(headers,
            QByteArray("Range: bytes=" + QByteArray::number(qint64(request.rangeStart)) + "-").constData());
    const QByteArray ifRange = HeaderValue(request.ifRange);
    if (request.rangeStart > 0 && !ifRange.isEmpty())
        AppendHeader(headers, QByteArray("If-Range: " + ifRange).constData());
    easy.reset(curl_easy_init());
    if (!easy)
        return CURLE_OUT_OF_MEMORY;

    CURL* e = easy.get();
    const QByteArray encodedUrl = url.toEncoded();
    curl_easy_setopt(e, CURLOPT_URL, encodedUrl.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, curlError);
    if (request.acceptEncoding) {
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    } else {
        // The bytes as the server keeps them, whatever it claims they are.
        curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    }
    const QByteArray caFile = QFile::encodeName(request.caFile);
    if (!caFile.isEmpty())
        curl_easy_setopt(e, CURLOPT_CAINFO, caFile.constData());
    if (request.timeoutMs >= 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(request.timeoutMs, 1)));
    // No proxy is set here: libcurl then takes the environment's, as
    // every program of this system does.
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(
        e, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* p) -> size_t {
            return static_cast<Run*>(p)->OnBody(data, size * n);
        });
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(
        e, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t n, void* p) -> size_t {
            return static_cast<Run*>(p)->OnHeaderLine(data, size * n) ? size * n : 0;
        });
    curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(
        e, CURLOPT_PREREQFUNCTION, +[](void* p, char*, char*, int, int) -> int {
            Run* run = static_cast<Run*>(p);
            run->idle.restart(); // connected: the wait for the response begins
            run->requestSent = true;
            return CURL_PREREQFUNC_OK;
        });

    CURLcode result = CURLE_OK;
    idle.restart();
    if (request.pool) {
        // Abort wakes the pool, which then asks this run's check again.
        const Published published(self, request.pool->Multi());
        bool stopped = false;
        result = CURLcode(request.pool->Perform(
            e, [this](int& waitMs) { return self.m_abortRequested || Overdue(waitMs); }, stopped));
    } else {
        result = PerformAlone();
    }
    if (result == CURLE_OPERATION_TIMEDOUT)
        timedOut = true;
    if (status == 0) {
        long code = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
        status = code;
    }
    return result;
}

bool HttpTransfer::Run::Overdue(int& waitMs)
{
    // Waiting for the pool's connection to the host, which another transfer
    // uses, is not the server's silence; connecting has a time-out of its own.
    if (request.pool && !requestSent)
        idle.restart();
    if (request.timeoutMs >= 0) {
        const qint64 left = request.timeoutMs - idle.elapsed();
        if (left <= 0) {
            timedOut = true;
            return true;
        }
        waitMs = int(std::min<qint64>(left, waitMs));
    }
    if (request.deadlineMs > 0) {
        const qint64 left = request.deadlineMs - total.elapsed();
        if (left <= 0) {
            timedOut = true;
            timeout = Failure::Deadline;
            return true;
        }
        waitMs = int(std::min<qint64>(left, waitMs));
    }
    if (TooSlow()) {
        timedOut = true;
        timeout = Failure::TooSlow;
        return true;
    }
    if (rateStarted && request.minRateWindowMs > 0)
        waitMs = std::min(waitMs, RateStepMs());
    return false;
}

CURLcode HttpTransfer::Run::PerformAlone()
{
    CURL* e = easy.get();
    MultiHandle multi(curl_multi_init());
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    const MultiMembership membership(multi.get(), e);
    if (!membership.Added())
        return CURLE_OUT_OF_MEMORY;
    // Abort wakes the wait below through the multi handle, for as long as it exists.
    const Published published(self, multi.get());

    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        bool done = false;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                done = true;
            }
        }
        if (done || running == 0 || self.m_abortRequested)
            break;
        int waitMs = 60000;
        if (Overdue(waitMs))
            break;
        curl_multi_poll(multi.get(), nullptr, 0, waitMs, nullptr);
    }
    return result;
}

void HttpTransfer::ThreadJoiner::operator()(QThread* thread) const
{
    // A QThread freed while it runs ends the process.
    thread->wait();
    delete thread;
}

HttpTransfer::HttpTransfer() = default;

// The thread owner, declared last, joins the worker after this.
HttpTransfer::~HttpTransfer() { Abort(); }

bool HttpTransfer::Start(const Request& request)
{
    if (m_thread)
        return false;
    EnsureCurl();
    m_received = 0;
    m_contentLength = 0;
    m_abortRequested = false;
    m_progressPending = false;
    m_lastProgressMs = 0;
    {
        QMutexLocker lock(&m_endMutex);
        m_result = Result();
        m_ended = false;
    }
    Request run = request;
    run.sizeCap = std::max<std::int64_t>(run.sizeCap, 0);
    run.minRate = std::max<std::int64_t>(run.minRate, 0);
    run.minRateWindowMs = std::max(run.minRateWindowMs, 0);
    run.deadlineMs = std::max(run.deadlineMs, 0);
    m_thread.reset(QThread::create([this, run] { RunThread(run); }));
    if (!m_thread) {
        QMutexLocker lock(&m_endMutex);
        m_ended = true;
        return false;
    }
    m_thread->start();
    QThread::yieldCurrentThread();
    return true;
}

std::int64_t HttpTransfer::FeedSizeCap(const Registry& registry)
{
    const auto value = registry.GetDword(Hive::CurrentUser, kNetworkKey, kMaxFeedBytesValue);
    // A larger cap would fetch what the readers then refuse.
    if (!value || *value == 0)
        return kDefaultFeedSizeCap;
    return std::min<std::int64_t>(*value, kDefaultFeedSizeCap);
}

QString HttpTransfer::ConfiguredUserAgent(const Registry& registry) { return UserAgent(registry); }

HttpTransfer::Request HttpTransfer::FeedRequest(
    const Registry& registry, const QString& url, const QString& destination, int timeoutMs)
{
    Request request;
    request.url = url;
    request.destination = destination;
    request.timeoutMs = timeoutMs;
    SetFeedRules(request, registry);
    return request;
}

void HttpTransfer::SetFeedRules(Request& request, const Registry& registry)
{
    request.sizeCap = FeedSizeCap(registry);
    request.acceptEncoding = true;
    request.deadlineMs = int(CSettings::GetFeedDeadlineSeconds(registry)) * 1000;
    request.userAgent = UserAgent(registry);
}

void HttpTransfer::AcknowledgeProgress() { m_progressPending = false; }

HttpTransfer::Progress HttpTransfer::TakeProgress()
{
    // Cleared before the counters are read: a block that finds the flag still
    // set has counted itself already, so this read sees it.
    AcknowledgeProgress();
    const Result now = GetResult();
    return Progress {now.received, now.contentLength};
}

void HttpTransfer::Abort()
{
    QMutexLocker lock(&m_endMutex);
    if (m_ended)
        return;
    m_abortRequested = true;
    if (m_multi)
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

void HttpTransfer::Reset()
{
    Abort();
    m_thread.reset();
    m_progressPending = false;
    m_received = 0;
    m_contentLength = 0;
    m_abortRequested = false;
    QMutexLocker lock(&m_endMutex);
    m_result = Result();
    m_ended = true;
}

bool HttpTransfer::Wait(int timeoutMs) const
{
    if (!m_thread)
        return true;
    return timeoutMs < 0 ? m_thread->wait() : m_thread->wait(QDeadlineTimer(timeoutMs));
}

HttpTransfer::Result HttpTransfer::GetResult() const
{
    QMutexLocker lock(&m_endMutex);
    if (m_ended)
        return m_result;
    Result now;
    now.received = m_received;
    now.contentLength = m_contentLength;
    now.aborted = m_abortRequested;
    return now;
}

QString HttpTransfer::FailureReason() const { return TransferFailureText::Of(GetResult()); }

void HttpTransfer::ReportProgress(const Request& request)
{
    JobListener<HttpTransfer>* listener = request.listener;
    const JobProgress progress {m_received.load(), m_contentLength.load()};
    m_reports.Post([this, listener, progress] { listener->OnJobProgress(*this, progress); });
}

namespace {

std::int64_t MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void HttpTransfer::PostProgress(const Request& request)
{
    if (!request.listener)
        return;
    // Taken by the owner's AcknowledgeProgress; until then, the waiting
    // report's owner will read counters that include this block.
    if (!request.pacedProgress) {
        ReportProgress(request);
        return;
    }
    const bool timed = request.progressIntervalMs > 0;
    const std::int64_t now = timed ? MonotonicMs() : 0;
    const std::int64_t last = m_lastProgressMs.load();
    if (timed && last != 0 && now - last < request.progressIntervalMs)
        return;
    if (m_progressPending.exchange(true))
        return;
    m_lastProgressMs = now;
    ReportProgress(request);
}

void HttpTransfer::PostEndOfBody(const Request& request)
{
    if (!request.listener)
        return;
    m_progressPending = true;
    ReportProgress(request);
}

void HttpTransfer::RunThread(const Request& request)
{
    Run run(*this, request);
    run.url = QUrl(request.url.trimmed(), QUrl::TolerantMode);
    run.accepted = !m_abortRequested && IsFetchable(run.url);
    if (!request.toHostPath)
        run.hostPath = QFile::encodeName(Device::ToHostPath(request.destination));
    else if (!request.destination.isEmpty())
        run.hostPath = QFile::encodeName(request.destination);

    CURLcode result = CURLE_URL_MALFORMAT;
    if (run.accepted) {
        const QString agent = request.userAgent.isEmpty() ? kDefaultUserAgent : request.userAgent;
        Trace::Write(QStringLiteral("User Agent : %1\r\n").arg(agent));
        result = run.Perform(agent.toUtf8());
    }
    run.CloseDestination();
    Finish(run, result);
}

void HttpTransfer::Finish(Run& run, int curlResult)
{
    const CURLcode result = CURLcode(curlResult);
    const Request& request = run.request;
    Result outcome;
    outcome.status = run.status;
    outcome.received = m_received;
    outcome.contentLength = m_contentLength;
    outcome.timedOut = run.timedOut;
    outcome.aborted = m_abortRequested;
    outcome.conditional = run.Conditional();
    outcome.etag = QString::fromLatin1(run.etag);
    outcome.lastModified = QString::fromLatin1(run.lastModified);
    outcome.resumed = run.resumed;
    outcome.completeLength = run.completeLength;
    {
        char* effective = nullptr;
        if (run.easy)
            curl_easy_getinfo(run.easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
        const QUrl last = effective ? QUrl(QString::fromUtf8(effective)) : run.url;
        outcome.host = last.host().isEmpty() ? run.url.host() : last.host();
        long version = CURL_HTTP_VERSION_NONE;
        if (run.easy)
            curl_easy_getinfo(run.easy.get(), CURLINFO_HTTP_VERSION, &version);
        outcome.multiplexed = version == CURL_HTTP_VERSION_2_0 || version == CURL_HTTP_VERSION_3;
    }
    const long status = outcome.status;
    const std::int64_t received = outcome.received;
    const std::int64_t length = outcome.contentLength;
    bool success = false;
    std::uint32_t error = ERROR_SUCCESS;
    Failure failure = Failure::None;
    QString why;
    if (outcome.aborted) {
        error = ERROR_INTERNET_OPERATION_CANCELLED;
        failure = Failure::Aborted;
        why = QStringLiteral("aborted");
    } else if (!run.accepted) {
        error = ERROR_INTERNET_INVALID_URL;
        failure = Failure::InvalidUrl;
        why = QStringLiteral("not an http or https URL with a qualified host name");
    } else if (run.redirectRefused) {
        error = ERROR_HTTP_REDIRECT_FAILED;
        failure = Failure::RedirectRefused;
        outcome.host = run.refusedHost;
        why = QStringLiteral("redirected to %1, which is not an http or https URL with a qualified host name")
                  .arg(run.refusedHost);
    } else if (run.timedOut) {
        error = ERROR_INTERNET_TIMEOUT;
        failure = run.timeout;
        switch (run.timeout) {
        case Failure::TooSlow:
            outcome.ms = request.minRateWindowMs;
            outcome.rate = request.minRate;
            why = QStringLiteral("timed out: less than %1 bytes/s for %2 ms")
                      .arg(request.minRate)
                      .arg(request.minRateWindowMs);
            break;
        case Failure::Deadline:
            outcome.ms = request.deadlineMs;
            why = QStringLiteral("timed out: the deadline of %1 ms passed").arg(request.deadlineMs);
            break;
        default:
            outcome.ms = request.timeoutMs;
            why = QStringLiteral("timed out");
            break;
        }
        // A server that stops sending in the middle of the body aborts the run.
        if (run.awaitingBody)
            outcome.aborted = true;
    } else if (run.rangeRefused) {
        failure = Failure::HttpStatus;
        outcome.phrase = TransferFailureText::ReasonPhrase(status, run.phrase);
        why = QStringLiteral("HTTP 206 not from byte %1").arg(request.rangeStart);
    } else if (run.overCap) {
        error = ERROR_FILE_TOO_LARGE;
        failure = Failure::OverSizeCap;
        outcome.bytes = request.sizeCap;
        why = QStringLiteral("the body is larger than %1 bytes").arg(request.sizeCap);
    } else if (run.limitReached) {
        success = true;
    } else if (run.fileFailed) {
        error = run.fileError;
        failure = Failure::Storage;
        why = QStringLiteral("cannot create the file (error %1)").arg(error);
    } else if (run.writeFailed) {
        error = ErrorFromErrno(run.writeErrno);
        failure = Failure::Storage;
        why = QStringLiteral("writing the file failed: %1 (error %2)")
                  .arg(QString::fromLocal8Bit(std::strerror(run.writeErrno)))
                  .arg(error);
    } else if (status == kNotModified && run.Conditional() && result == CURLE_OK) {
        // The copy the caller has is current: nothing was written or removed.
        success = true;
        outcome.notModified = true;
    } else if (status != 0 && !IsSuccessStatus(status)
        && (result == CURLE_OK || result == CURLE_WRITE_ERROR || run.statusRejected)) {
        // The server answered, but not with the document: nothing to keep.
        failure = Failure::HttpStatus;
        outcome.phrase = TransferFailureText::ReasonPhrase(
            status, run.responseCode == status ? run.phrase : QByteArray());
        why = QStringLiteral("HTTP %1").arg(status);
    } else if (result != CURLE_OK) {
        error = ErrorOfCurl(result);
        failure = Failure::Network;
        if (error == ERROR_INTERNET_TIMEOUT)
            outcome.ms = request.timeoutMs;
        why = QString::fromUtf8(run.curlError[0] ? run.curlError : curl_easy_strerror(result));
        if (received > 0) {
            why = QStringLiteral("body cut off after %1 bytes: %2").arg(received).arg(why);
            if (error == ERROR_INTERNET_CONNECTION_ABORTED || error == ERROR_INTERNET_CONNECTION_RESET) {
                failure = Failure::CutOff;
                outcome.bytes = received;
            }
        }
    } else if (received == 0) {
        failure = Failure::EmptyBody;
        why = QStringLiteral("the body was empty");
    } else if (length > 0 && received < length) {
        error = ERROR_INTERNET_CONNECTION_ABORTED;
        failure = Failure::CutOff;
        outcome.bytes = received;
        why = QStringLiteral("body cut off after %1 of %2 bytes").arg(received).arg(length);
    } else {
        success = true;
    }

    // Keep the password out of every text, whatever a library put into it.
    const QString password = run.url.password(QUrl::FullyDecoded);
    if (!password.isEmpty()) {
        why.replace(password, QStringLiteral("****"));
        why.replace(run.url.password(QUrl::FullyEncoded), QStringLiteral("****"));
    }

    {
        QMutexLocker lock(&m_endMutex);
        // An abort that came while the run was ending still counts; after the
        // last block it wins over success.
        if (m_abortRequested) {
            outcome.aborted = true;
            if (success) {
                success = false;
                outcome.notModified = false;
                error = ERROR_INTERNET_OPERATION_CANCELLED;
                failure = Failure::Aborted;
                why = QStringLiteral("aborted");
            }
        }
        outcome.succeeded = success;
        outcome.error = error;
        outcome.errorText = why;
        outcome.failure = success ? Failure::None : failure;
        m_result = outcome;
        m_ended = true;
    }
    SetLastError(outcome.error);
    if (!outcome.succeeded) {
        if (!request.keepOnFailure)
            RemoveDestination(run.hostPath);
        Trace::Tob(kWhere,
            QStringLiteral("%1 : %2").arg(run.url.toDisplayString(QUrl::RemoveUserInfo), outcome.errorText));
    } else if (!run.limitReached && !outcome.notModified) {
        PostEndOfBody(request); // as after the final empty read
    }
    if (JobListener<HttpTransfer>* listener = request.listener)
        m_reports.Post([this, listener] { listener->OnJobFinished(*this); });
}
