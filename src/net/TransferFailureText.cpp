// SPDX-License-Identifier: MIT
#include "net/TransferFailureText.h"

#include "platform/ErrorCodes.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "util/TextUtil.h"

#include <utility>

using namespace platform;

namespace {

// Sizes in words use decimal units, as every size the program shows.
QString SizeInWords(std::int64_t bytes)
{
    // Three significant digits, without trailing zeros: 1536 bytes become "1.54 KB" and 2000000
    // become "2 MB".
    const auto scaled = [](std::int64_t value, double unit, const char* name) {
        return QStringLiteral("%1 %2").arg(
            QString::number(double(value) / unit, 'g', 3), QLatin1String(name));
    };
    // The bounds rise, so each test needs only its upper end; exactly 1000 bytes is already "1
    // KB".
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1000000)
        return scaled(bytes, 1e3, "KB");
    if (bytes < 1000000000)
        return scaled(bytes, 1e6, "MB");
    return scaled(bytes, 1e9, "GB");
}

// A limit is told exactly: in decimal units when it is a whole number of
// them, else in whole MiB (the document limit is 64 MiB), else in bytes.
QString LimitInWords(std::int64_t bytes)
{
    constexpr std::int64_t kMiB = 1024 * 1024;
    // The largest unit comes first, and the first that divides evenly wins: 5000000 is "5 MB", not
    // "5000 KB", while 1500000 is no whole number of MB and becomes "1500 KB".
    for (const auto& [unit, name] : {std::pair {std::int64_t(1000000000), "GB"},
             std::pair {std::int64_t(1000000), "MB"}, std::pair {std::int64_t(1000), "KB"}}) {
        // Zero is divisible by every unit; the size test keeps it from becoming "0 GB" and lets it
        // end as "0 bytes".
        if (bytes >= unit && bytes % unit == 0)
            return QStringLiteral("%1 %2").arg(bytes / unit).arg(QLatin1String(name));
    }
    // 64 MiB is 67108864 bytes, which leaves a remainder of 864 even when divided by 1000, so it
    // passes the decimal units and is matched here.
    if (bytes >= kMiB && bytes % kMiB == 0)
        return QStringLiteral("%1 MiB").arg(bytes / kMiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString RateInWords(std::int64_t bytesPerSecond)
{
    if (bytesPerSecond < 1000)
        return QStringLiteral("%1 bytes").arg(bytesPerSecond);
    // Adding 500 rounds to the nearest KB: 1499 gives 1 and 1500 gives 2. The result names no time
    // unit, so the sentence around it has to.
    return QStringLiteral("%1 KB").arg((bytesPerSecond + 500) / 1000);
}

// Whole seconds show no decimals: 30000 ms gives "30", 1500 ms gives "1.5".
QString SecondsInWords(int ms) { return QString::number(double(ms) / 1000.0, 'g', 6); }

} // namespace

// Decides in two steps: the kind of failure gives the text where it says enough, and for Storage
// and Network the error code is looked up in the second switch.
QString TransferFailureText::Of(const HttpTransfer::Result& r)
{
    const auto text = [](int id, const QStringList& args = {}) { return FormatText(Strings::Get(id), args); };
    switch (r.failure) {
    case HttpTransfer::Failure::None:
        return QString();
    case HttpTransfer::Failure::Aborted:
        return text(platform::StringId::TransferCancelled);
    case HttpTransfer::Failure::InvalidUrl:
        return text(platform::StringId::TransferInvalidUrl);
    case HttpTransfer::Failure::RedirectRefused:
        return text(platform::StringId::TransferRedirectRefused, {r.host});
    // Both kinds read the same field, so r.ms must hold whichever wait ran out.
    case HttpTransfer::Failure::TimedOut:
    case HttpTransfer::Failure::Deadline:
        return text(platform::StringId::TransferTimedOut, {SecondsInWords(r.ms)});
    case HttpTransfer::Failure::TooSlow:
        return text(platform::StringId::TransferTooSlow, {RateInWords(r.rate), SecondsInWords(r.ms)});
    case HttpTransfer::Failure::OverSizeCap:
        return text(platform::StringId::TransferOverSizeCap, {LimitInWords(r.bytes)});
    case HttpTransfer::Failure::HttpStatus:
        // The phrase may be empty; trimming removes the blank it can leave at the end of the line.
        return text(platform::StringId::TransferHttpStatus, {QString::number(r.status), r.phrase}).trimmed();
    case HttpTransfer::Failure::EmptyBody:
        return text(platform::StringId::TransferEmptyBody);
    case HttpTransfer::Failure::CutOff:
        return text(platform::StringId::TransferCutOff, {SizeInWords(r.bytes)});
    case HttpTransfer::Failure::Storage:
    case HttpTransfer::Failure::Network:
        break;
    }
    switch (r.error) {
    // These codes mean a storage fault even when the failure was filed as Network, so they are
    // sent to Storage before the network codes are considered.
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DEVICE_REMOVED:
    case ERROR_GEN_FAILURE:
        return Storage(r.error);
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
        return text(platform::StringId::TransferHostNotFound, {r.host});
    case ERROR_INTERNET_CANNOT_CONNECT:
        return text(platform::StringId::TransferCannotConnect, {r.host});
    case ERROR_INTERNET_SEC_CERT_ERRORS:
        return text(platform::StringId::TransferUntrustedCertificate);
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
        return text(platform::StringId::TransferNoSecureChannel, {r.host});
    case ERROR_HTTP_REDIRECT_FAILED:
        return text(platform::StringId::TransferTooManyRedirects);
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_INTERNET_CONNECTION_ABORTED:
        return text(platform::StringId::TransferConnectionLost, {r.host});
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
        return text(platform::StringId::TransferUnreadableAnswer);
    case ERROR_OUTOFMEMORY:
        return text(platform::StringId::TransferOutOfMemory);
    // A timeout that arrives as an error code reads the same as the TimedOut kind above, and needs
    // r.ms filled in just as that does.
    case ERROR_INTERNET_TIMEOUT:
        return text(platform::StringId::TransferTimedOut, {SecondsInWords(r.ms)});
    default:
        // For a code not listed, the kind of failure decides whether the number is shown as a file
        // error or as a general transfer error.
        return r.failure == HttpTransfer::Failure::Storage
            ? Storage(r.error)
            : text(platform::StringId::TransferFailed, {QString::number(r.error)});
    }
}

// Of hands over the codes named here whatever the kind of failure. A code added only here would
// still get the network wording when the failure is Network, so both lists have to change
// together.
QString TransferFailureText::Storage(std::uint32_t error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return Strings::Get(platform::StringId::TransferNoSpace);
    case ERROR_DEVICE_REMOVED:
    case ERROR_GEN_FAILURE:
        return Strings::Get(platform::StringId::TransferStorageRemoved);
    default:
        return FormatText(Strings::Get(platform::StringId::TransferFileError), {QString::number(error)});
    }
}

QString TransferFailureText::ReasonPhrase(long status, const QByteArray& fromServer)
{
    // The server's own words win, even if unusual for the status. Latin-1 maps each byte to one
    // character, so no byte sequence can fail to decode.
    if (!fromServer.isEmpty())
        return QString::fromLatin1(fromServer);
    switch (status) {
    case 301:
        return QStringLiteral("Moved Permanently");
    case 302:
        return QStringLiteral("Found");
    case 304:
        return QStringLiteral("Not Modified");
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 410:
        return QStringLiteral("Gone");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    default:
        // A status outside the list, such as 418, has no phrase; Of copes with an empty one by
        // trimming its line.
        return QString();
    }
}
