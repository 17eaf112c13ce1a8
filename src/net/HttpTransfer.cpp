// SPDX-License-Identifier: MIT
#include "net/HttpTransfer.h"

#include "platform/Device.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/Trace.h"
#include "util/FileUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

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

void EnsureCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString UserAgent()
{
    const auto value = Registry::Instance().GetString(Hive::LocalMachine,
        QStringLiteral("Security\\Internet Explorer\\User Agent"), QStringLiteral("CustomBase"));
    if (!value || value->isEmpty())
        return kDefaultUserAgent;
    return value->left(kMaxUserAgent);
}

bool IsSuccessStatus(long status) { return status >= 200 && status <= 299; }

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
    {
        idle.start();
    }
    ~Run() { CloseDestination(); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    HttpTransfer& self;
    const Request& request;
    QUrl url;
    bool accepted = false;
    QByteArray hostPath;
    // The easy handle outlives the list it sends.
    HeaderList headers;
    EasyHandle easy;
    int fd = -1;
    QElapsedTimer idle; // restarted by every sign of progress
    long status = 0;
    bool timedOut = false;
    bool awaitingBody = false; // the final response's headers said 2xx
    bool statusRejected = false;
    bool fileFailed = false;
    std::uint32_t fileError = 0;
    bool writeFailed = false;
    int writeErrno = 0;
    bool limitReached = false;
    char curlError[CURL_ERROR_SIZE] = {};

    CURLcode Perform(const QByteArray& userAgent);
    bool OpenDestination();
    void CloseDestination();
    size_t OnBody(const char* data, size_t size);
    void OnHeaderLine(const char* data, size_t size);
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
    if (request.kind == Destination::Device) {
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

void HttpTransfer::Run::OnHeaderLine(const char* data, size_t size)
{
    idle.restart();
    const bool endOfHeaders
        = (size == 2 && data[0] == '\r' && data[1] == '\n') || (size == 1 && data[0] == '\n');
    if (!endOfHeaders || fd >= 0 || awaitingBody || fileFailed)
        return;
    long code = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &code);
    // Redirects and interim responses end their headers too; only the
    // final answer's status decides, and only 2xx is the body we asked for.
    if (!IsSuccessStatus(code))
        return;
    status = code;
    curl_off_t length = -1;
    curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    self.m_contentLength = length > 0 ? std::int64_t(length) : 0;
    awaitingBody = true;
    OpenDestination();
}

size_t HttpTransfer::Run::OnBody(const char* data, size_t size)
{
    idle.restart();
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

    for (std::int64_t done = 0; done < take; done += kBlockSize) {
        self.m_received += std::min(kBlockSize, take - done);
        self.PostProgress(request);
    }
    return limitReached ? CURL_WRITEFUNC_ERROR : size;
}

CURLcode HttpTransfer::Run::Perform(const QByteArray& userAgent)
{
    // Always from the origin: caches on the way revalidate.
    AppendHeader(headers, "Cache-Control: no-cache");
    AppendHeader(headers, "Pragma: no-cache");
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
            static_cast<Run*>(p)->OnHeaderLine(data, size * n);
            return size * n;
        });
    curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(
        e, CURLOPT_PREREQFUNCTION, +[](void* p, char*, char*, int, int) -> int {
            static_cast<Run*>(p)->idle.restart(); // connected: the wait for the response begins
            return CURL_PREREQFUNC_OK;
        });

    MultiHandle multi(curl_multi_init());
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    const MultiMembership membership(multi.get(), e);
    if (!membership.Added())
        return CURLE_OUT_OF_MEMORY;
    // Abort wakes the wait below through the multi handle, for as long as it exists.
    struct Published {
        Published(HttpTransfer& transfer, CURLM* multi)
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
        HttpTransfer& transfer;
    };
    const Published published(self, multi.get());

    CURLcode result = CURLE_OK;
    idle.restart();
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
        if (request.timeoutMs >= 0) {
            const qint64 left = request.timeoutMs - idle.elapsed();
            if (left <= 0) {
                timedOut = true;
                break;
            }
            waitMs = int(std::min<qint64>(left, waitMs));
        }
        curl_multi_poll(multi.get(), nullptr, 0, waitMs, nullptr);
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

void HttpTransfer::ThreadJoiner::operator()(QThread* thread) const
{
    // A QThread freed while it runs ends the process.
    thread->wait();
    delete thread;
}

HttpTransfer::HttpTransfer() = default;

// The thread owner, declared last, joins the worker after this.
HttpTransfer::~HttpTransfer() { Abort(); }

bool HttpTransfer::Start(const QString& url, const QString& destinationPath, int timeoutMs)
{
    return StartRun(url, destinationPath, Destination::Device, timeoutMs);
}

bool HttpTransfer::StartToHostPath(const QString& url, const QString& hostPath, int timeoutMs)
{
    return StartRun(url, hostPath, Destination::Host, timeoutMs);
}

bool HttpTransfer::StartRun(const QString& url, const QString& path, Destination kind, int timeoutMs)
{
    if (m_thread)
        return false;
    EnsureCurl();
    m_received = 0;
    m_contentLength = 0;
    m_abortRequested = false;
    {
        QMutexLocker lock(&m_endMutex);
        m_result = Result();
        m_ended = false;
    }
    const Request request {url, path, kind, timeoutMs, m_sizeLimit, m_caFile, m_ownerWindow};
    m_thread.reset(QThread::create([this, request] { RunThread(request); }));
    if (!m_thread) {
        QMutexLocker lock(&m_endMutex);
        m_ended = true;
        return false;
    }
    m_thread->start();
    QThread::yieldCurrentThread();
    return true;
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
    m_sizeLimit = 0;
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

bool HttpTransfer::Succeeded() const
{
    QMutexLocker lock(&m_endMutex);
    return m_result.succeeded;
}

bool HttpTransfer::IsAborted() const
{
    QMutexLocker lock(&m_endMutex);
    return m_ended ? m_result.aborted : m_abortRequested.load();
}

bool HttpTransfer::IsTimedOut() const
{
    QMutexLocker lock(&m_endMutex);
    return m_result.timedOut;
}

std::int64_t HttpTransfer::GetContentLength() const
{
    QMutexLocker lock(&m_endMutex);
    return m_ended ? m_result.contentLength : m_contentLength.load();
}

std::int64_t HttpTransfer::GetReceivedLength() const
{
    QMutexLocker lock(&m_endMutex);
    return m_ended ? m_result.received : m_received.load();
}

std::uint32_t HttpTransfer::GetLastErrorCode() const
{
    QMutexLocker lock(&m_endMutex);
    return m_result.error;
}

long HttpTransfer::GetStatusCode() const
{
    QMutexLocker lock(&m_endMutex);
    return m_result.status;
}

QString HttpTransfer::GetErrorText() const
{
    QMutexLocker lock(&m_endMutex);
    return m_result.errorText;
}

void HttpTransfer::Post(const Request& request, std::uint32_t message, WPARAM wParam)
{
    if (request.owner != 0)
        Messages::Post(request.owner, message, wParam, reinterpret_cast<LPARAM>(this));
}

void HttpTransfer::PostProgress(const Request& request)
{
    Post(request, WM_DOWNLOAD_FEED_STATUS, WPARAM(m_contentLength.load()));
}

void HttpTransfer::RunThread(const Request& request)
{
    Run run(*this, request);
    run.url = QUrl(request.url.trimmed(), QUrl::TolerantMode);
    const QString scheme = run.url.scheme().toLower();
    // An unqualified host name never leaves the device, as on the handheld.
    run.accepted = !m_abortRequested && run.url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && run.url.host().contains(QLatin1Char('.'));
    if (request.kind == Destination::Device)
        run.hostPath = QFile::encodeName(Device::ToHostPath(request.destination));
    else if (!request.destination.isEmpty())
        run.hostPath = QFile::encodeName(request.destination);

    CURLcode result = CURLE_URL_MALFORMAT;
    if (run.accepted) {
        const QString agent = UserAgent();
        Trace::Write(QStringLiteral("User Agent : %1\r\n").arg(agent));
        result = run.Perform(agent.toUtf8());
    }
    run.CloseDestination();
    Finish(run, result);
}

void HttpTransfer::Finish(Run& run, int curlResult)
{
    const CURLcode result = CURLcode(curlResult);
    Result outcome;
    outcome.status = run.status;
    outcome.received = m_received;
    outcome.contentLength = m_contentLength;
    outcome.timedOut = run.timedOut;
    outcome.aborted = m_abortRequested;
    const long status = outcome.status;
    const std::int64_t received = outcome.received;
    const std::int64_t length = outcome.contentLength;
    bool success = false;
    std::uint32_t error = ERROR_SUCCESS;
    QString why;
    if (outcome.aborted) {
        error = ERROR_INTERNET_OPERATION_CANCELLED;
        why = QStringLiteral("aborted");
    } else if (!run.accepted) {
        error = ERROR_INTERNET_INVALID_URL;
        why = QStringLiteral("not an http or https URL with a qualified host name");
    } else if (run.timedOut) {
        error = ERROR_INTERNET_TIMEOUT;
        why = QStringLiteral("timed out");
        // A server that stops sending in the middle of the body aborts the run.
        if (run.awaitingBody)
            outcome.aborted = true;
    } else if (run.limitReached) {
        success = true;
    } else if (run.fileFailed) {
        error = run.fileError;
        why = QStringLiteral("cannot create the file (error %1)").arg(error);
    } else if (run.writeFailed) {
        error = ErrorFromErrno(run.writeErrno);
        why = QStringLiteral("writing the file failed: %1 (error %2)")
                  .arg(QString::fromLocal8Bit(std::strerror(run.writeErrno)))
                  .arg(error);
    } else if (status != 0 && !IsSuccessStatus(status)
        && (result == CURLE_OK || result == CURLE_WRITE_ERROR || run.statusRejected)) {
        // The server answered, but not with the document: nothing to keep.
        why = QStringLiteral("HTTP %1").arg(status);
    } else if (result != CURLE_OK) {
        error = ErrorOfCurl(result);
        why = QString::fromUtf8(run.curlError[0] ? run.curlError : curl_easy_strerror(result));
        if (received > 0)
            why = QStringLiteral("body cut off after %1 bytes: %2").arg(received).arg(why);
    } else if (received == 0) {
        why = QStringLiteral("the body was empty");
    } else if (length > 0 && received < length) {
        error = ERROR_INTERNET_CONNECTION_ABORTED;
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
                error = ERROR_INTERNET_OPERATION_CANCELLED;
                why = QStringLiteral("aborted");
            }
        }
        outcome.succeeded = success;
        outcome.error = error;
        outcome.errorText = why;
        m_result = outcome;
        m_ended = true;
    }
    SetLastError(outcome.error);
    if (!outcome.succeeded) {
        RemoveDestination(run.hostPath);
        Trace::Tob(kWhere,
            QStringLiteral("%1 : %2").arg(run.url.toDisplayString(QUrl::RemoveUserInfo), outcome.errorText));
    } else if (!run.limitReached) {
        PostProgress(run.request); // the body's end, as after the final empty read
    }
    Post(run.request, WM_DOWNLOAD_DONE, outcome.succeeded ? WPARAM(outcome.received) : 0);
}
