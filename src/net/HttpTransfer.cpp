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

} // namespace

// The state of one run, owned by the worker thread.
struct HttpTransfer::Run {
    HttpTransfer* self = nullptr;
    CURL* easy = nullptr;
    QByteArray hostPath;
    int fd = -1;
    QElapsedTimer idle; // restarted by every sign of progress
    bool awaitingBody = false; // the final response's headers said 2xx
    bool statusRejected = false;
    bool fileFailed = false;
    std::uint32_t fileError = 0;
    bool writeFailed = false;
    int writeErrno = 0;
    bool limitReached = false;
    char curlError[CURL_ERROR_SIZE] = {};

    bool OpenDestination();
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
    if (self->m_destinationKind == Destination::Device) {
        const QString device = Device::Normalize(self->m_destination);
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

void HttpTransfer::Run::OnHeaderLine(const char* data, size_t size)
{
    idle.restart();
    const bool endOfHeaders
        = (size == 2 && data[0] == '\r' && data[1] == '\n') || (size == 1 && data[0] == '\n');
    if (!endOfHeaders || fd >= 0 || awaitingBody || fileFailed)
        return;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // Redirects and interim responses end their headers too; only the
    // final answer's status decides, and only 2xx is the body we asked for.
    if (!IsSuccessStatus(status))
        return;
    self->m_statusCode = status;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    self->m_contentLength = length > 0 ? std::int64_t(length) : 0;
    awaitingBody = true;
    OpenDestination();
}

size_t HttpTransfer::Run::OnBody(const char* data, size_t size)
{
    idle.restart();
    if (self->m_aborted)
        return CURL_WRITEFUNC_ERROR;
    if (fd < 0) {
        // A body without 2xx headers before it: an error page, never saved.
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        self->m_statusCode = status;
        statusRejected = !IsSuccessStatus(status);
        return CURL_WRITEFUNC_ERROR;
    }

    // Progress is told in blocks of kBlockSize; with a size limit the run
    // stops after the block that passes it.
    std::int64_t take = std::int64_t(size);
    const std::int64_t before = self->m_received;
    const std::int64_t limit = self->m_sizeLimit;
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

    const std::int64_t total = self->m_contentLength;
    for (std::int64_t done = 0; done < take; done += kBlockSize) {
        self->m_received += std::min(kBlockSize, take - done);
        self->Post(WM_DOWNLOAD_FEED_STATUS, WPARAM(total));
    }
    return limitReached ? CURL_WRITEFUNC_ERROR : size;
}

HttpTransfer::HttpTransfer() = default;

HttpTransfer::~HttpTransfer()
{
    if (m_thread) {
        Abort();
        m_thread->wait();
        delete m_thread;
    }
}

bool HttpTransfer::Start(const QString& url, const QString& destinationPath, int timeoutMs)
{
    return StartRun(url, destinationPath, Destination::Device, timeoutMs);
}

bool HttpTransfer::StartToHostPath(const QString& url, const QString& hostPath, int timeoutMs)
{
    return StartRun(url, hostPath, Destination::Host, timeoutMs);
}

void HttpTransfer::ClearResults()
{
    m_received = 0;
    m_contentLength = 0;
    m_succeeded = false;
    m_aborted = false;
    m_timedOut = false;
    m_statusCode = 0;
    m_lastError = ERROR_SUCCESS;
}

bool HttpTransfer::StartRun(const QString& url, const QString& path, Destination kind, int timeoutMs)
{
    if (m_thread)
        return false;
    EnsureCurl();
    ClearResults();
    m_url = url;
    m_destination = path;
    m_destinationKind = kind;
    m_timeoutMs = timeoutMs;
    {
        QMutexLocker lock(&m_endMutex);
        m_ended = false;
        m_errorText.clear();
    }
    m_thread = QThread::create([this] { RunThread(); });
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
    m_succeeded = false;
    m_aborted = true;
    if (m_multi)
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

void HttpTransfer::Reset()
{
    if (m_thread) {
        Abort();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_url.clear();
    m_destination.clear();
    m_destinationKind = Destination::Device;
    m_timeoutMs = -1;
    m_sizeLimit = 0;
    ClearResults();
    QMutexLocker lock(&m_endMutex);
    m_ended = true;
    m_errorText.clear();
}

bool HttpTransfer::Wait(int timeoutMs) const
{
    if (!m_thread)
        return true;
    return timeoutMs < 0 ? m_thread->wait() : m_thread->wait(QDeadlineTimer(timeoutMs));
}

QString HttpTransfer::GetErrorText() const
{
    QMutexLocker lock(&m_endMutex);
    return m_errorText;
}

void HttpTransfer::Post(std::uint32_t message, WPARAM wParam)
{
    if (m_ownerWindow != 0)
        Messages::Post(m_ownerWindow, message, wParam, reinterpret_cast<LPARAM>(this));
}

void HttpTransfer::RunThread()
{
    Run run;
    run.self = this;
    run.idle.start();

    const QUrl url(m_url.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    // An unqualified host name never leaves the device, as on the handheld.
    const bool accepted = !m_aborted && url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && url.host().contains(QLatin1Char('.'));
    if (m_destinationKind == Destination::Device)
        run.hostPath = QFile::encodeName(Device::ToHostPath(m_destination));
    else if (!m_destination.isEmpty())
        run.hostPath = QFile::encodeName(m_destination);

    CURLcode result = CURLE_OK;
    QByteArray userAgent;
    if (!accepted) {
        result = CURLE_URL_MALFORMAT;
    } else {
        const QString agent = UserAgent();
        Trace::Write(QStringLiteral("User Agent : %1\r\n").arg(agent));
        userAgent = agent.toUtf8();
        run.easy = curl_easy_init();
        if (!run.easy)
            result = CURLE_OUT_OF_MEMORY;
    }

    curl_slist* headers = nullptr;
    CURLM* multi = nullptr;
    if (run.easy) {
        CURL* easy = run.easy;
        const QByteArray encodedUrl = url.toEncoded();
        // Always from the origin: caches on the way revalidate.
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
        headers = curl_slist_append(headers, "Pragma: no-cache");
        curl_easy_setopt(easy, CURLOPT_URL, encodedUrl.constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.constData());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, run.curlError);
        const QByteArray caFile = QFile::encodeName(m_caFile);
        if (!caFile.isEmpty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.constData());
        if (m_timeoutMs >= 0)
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(m_timeoutMs, 1)));
        // No proxy is set here: libcurl then takes the environment's, as
        // every program of this system does.
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &run);
        curl_easy_setopt(
            easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* p) -> size_t {
                return static_cast<Run*>(p)->OnBody(data, size * n);
            });
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &run);
        curl_easy_setopt(
            easy, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t n, void* p) -> size_t {
                static_cast<Run*>(p)->OnHeaderLine(data, size * n);
                return size * n;
            });
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, &run);
        curl_easy_setopt(
            easy, CURLOPT_PREREQFUNCTION, +[](void* p, char*, char*, int, int) -> int {
                static_cast<Run*>(p)->idle.restart(); // connected: the wait for the response begins
                return CURL_PREREQFUNC_OK;
            });

        multi = curl_multi_init();
        {
            QMutexLocker lock(&m_endMutex);
            m_multi = multi;
        }
        curl_multi_add_handle(multi, easy);
        run.idle.restart();
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_OUT_OF_MEMORY;
                break;
            }
            bool done = false;
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    result = msg->data.result;
                    done = true;
                }
            }
            if (done || running == 0 || m_aborted)
                break;
            int waitMs = 60000;
            if (m_timeoutMs >= 0) {
                const qint64 left = m_timeoutMs - run.idle.elapsed();
                if (left <= 0) {
                    m_timedOut = true;
                    break;
                }
                waitMs = int(std::min<qint64>(left, waitMs));
            }
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        }
        if (result == CURLE_OPERATION_TIMEDOUT)
            m_timedOut = true;
        if (m_statusCode == 0) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            m_statusCode = status;
        }
    }

    if (run.fd >= 0) {
        if (::close(run.fd) != 0 && !run.writeFailed) {
            run.writeFailed = true;
            run.writeErrno = errno;
        }
        run.fd = -1;
    }

    Finish(run, result, accepted, url);

    if (multi) {
        {
            QMutexLocker lock(&m_endMutex);
            m_multi = nullptr;
        }
        curl_multi_remove_handle(multi, run.easy);
        curl_multi_cleanup(multi);
    }
    if (run.easy)
        curl_easy_cleanup(run.easy);
    curl_slist_free_all(headers);
}

void HttpTransfer::Finish(Run& run, int curlResult, bool accepted, const QUrl& url)
{
    const CURLcode result = CURLcode(curlResult);
    const long status = m_statusCode;
    const std::int64_t received = m_received;
    const std::int64_t length = m_contentLength;
    bool success = false;
    std::uint32_t error = ERROR_SUCCESS;
    QString why;
    if (m_aborted) {
        error = ERROR_INTERNET_OPERATION_CANCELLED;
        why = QStringLiteral("aborted");
    } else if (!accepted) {
        error = ERROR_INTERNET_INVALID_URL;
        why = QStringLiteral("not an http or https URL with a qualified host name");
    } else if (m_timedOut) {
        error = ERROR_INTERNET_TIMEOUT;
        why = QStringLiteral("timed out");
        // A server that stops sending in the middle of the body aborts the run.
        if (run.awaitingBody)
            m_aborted = true;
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
    const QString password = url.password(QUrl::FullyDecoded);
    if (!password.isEmpty()) {
        why.replace(password, QStringLiteral("****"));
        why.replace(url.password(QUrl::FullyEncoded), QStringLiteral("****"));
    }

    {
        QMutexLocker lock(&m_endMutex);
        if (m_aborted && success) {
            // Abort came after the last block but before the end: it wins.
            success = false;
            error = ERROR_INTERNET_OPERATION_CANCELLED;
            why = QStringLiteral("aborted");
        }
        m_succeeded = success;
        m_lastError = error;
        m_errorText = why;
        m_ended = true;
    }
    SetLastError(error);
    if (!success) {
        RemoveDestination(run.hostPath);
        Trace::Tob(kWhere, QStringLiteral("%1 : %2").arg(url.toDisplayString(QUrl::RemoveUserInfo), why));
    } else if (!run.limitReached) {
        Post(WM_DOWNLOAD_FEED_STATUS, WPARAM(length)); // the body's end, as after the final empty read
    }
    Post(WM_DOWNLOAD_DONE, success ? WPARAM(received) : 0);
}
