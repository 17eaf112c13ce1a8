// SPDX-License-Identifier: MIT
// podcasts-cli fetch URL FILE: one transfer into a file, exactly as the
// program downloads feeds and episodes, with a progress bar on stderr.
#include "cli/CliCommand.h"
#include "cli/CliProgressBar.h"
#include "cli/CliText.h"

#include "net/CConnectionManager.h"
#include "net/HttpTransfer.h"
#include "platform/AtomicFile.h"
#include "platform/ErrorCodes.h"
#include "session/Session.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Standard output is written through its open file: a pipe, a terminal or a
// file the shell made with ">" (opened again, it starts at its beginning, so
// one opened to append is refused rather than cut short).
QString StandardOutputRefusal()
{
    struct stat st { };
    if (::fstat(STDOUT_FILENO, &st) != 0)
        return CliText(platform::StringId::CliStandardOutputClosed);
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))
        return QString();
    if (S_ISREG(st.st_mode) && !(::fcntl(STDOUT_FILENO, F_GETFL) & O_APPEND))
        return QString();
    return CliText(platform::StringId::CliStandardOutputNotAfresh);
}

int RunFetch(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Downloads URL into FILE the way the program downloads feeds and episodes. "
                       "The body arrives in a temporary file beside FILE that replaces it only when "
                       "the download succeeds; a link is followed and stays, an existing file keeps "
                       "its permissions. A pipe or a character device (or - for standard output) is "
                       "written into as it is; a folder is refused."));
    parser.addHelpOption();
    const QCommandLineOption timeout(QStringLiteral("timeout"),
        QStringLiteral("Milliseconds allowed for each wait; 0 for no limit."), QStringLiteral("ms"),
        QStringLiteral("60000"));
    const QCommandLineOption caFile(QStringLiteral("cacert"),
        QStringLiteral("Also trust the certificate authorities in this PEM file."), QStringLiteral("file"));
    const QCommandLineOption sizeLimit(QStringLiteral("size-limit"),
        QStringLiteral("Stop successfully once more than this many bytes arrived."), QStringLiteral("bytes"),
        QStringLiteral("0"));
    const QCommandLineOption quiet(
        QStringList {QStringLiteral("q"), QStringLiteral("quiet")}, QStringLiteral("No progress bar."));
    parser.addOptions({timeout, caFile, sizeLimit, quiet});
    parser.addPositionalArgument(QStringLiteral("URL"), QStringLiteral("http or https address"));
    parser.addPositionalArgument(
        QStringLiteral("FILE"), QStringLiteral("where to write the body; - for standard output"));
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2) {
        CliError(QStringLiteral("podcasts-cli fetch: ") + CliText(platform::StringId::CliExpectedUrlAndFile));
        return 2;
    }
    bool ok = false;
    int timeoutMs = parser.value(timeout).toInt(&ok);
    if (!ok || timeoutMs < 0) {
        CliError(QStringLiteral("podcasts-cli fetch: ")
            + CliText(platform::StringId::CliTimeoutTakesMilliseconds));
        return 2;
    }
    if (timeoutMs == 0)
        timeoutMs = -1;
    const uint limit = parser.value(sizeLimit).toUInt(&ok);
    if (!ok) {
        CliError(
            QStringLiteral("podcasts-cli fetch: ") + CliText(platform::StringId::CliSizeLimitTakesBytes));
        return 2;
    }
    const QString url = positional[0];
    // /dev/stdout and its like are standard output too: opened again, a file
    // the shell opened to append would be cut short.
    const bool toStandardOutput = positional[1] == QLatin1String("-") || CliIsStandardOutput(positional[1]);
    const QString file = toStandardOutput ? QString() : QFileInfo(positional[1]).absoluteFilePath();
    const QString shownUrl = CliEscape(QUrl(url, QUrl::TolerantMode).toDisplayString(QUrl::RemoveUserInfo));

    // The device's registry names the user agent and the desktop pass-through.
    Session core;
    if (!CliOpenDevice(core))
        return 1;
    CConnectionManager& connections = core.Connections();
    if (!connections.Connect(url)) {
        CliError(QStringLiteral("podcasts-cli fetch: ")
            + CliText(platform::StringId::CliNoNetworkFor, {shownUrl}));
        return 1;
    }

    // Where the body goes is settled before anything arrives: a refused
    // target costs no download.
    platform::AtomicFile::Pending target;
    QString writePath;
    if (toStandardOutput) {
        const QString refusal = StandardOutputRefusal();
        if (!refusal.isEmpty()) {
            CliError(QStringLiteral("podcasts-cli fetch: ") + refusal);
            return 1;
        }
        writePath = QStringLiteral("/proc/self/fd/1");
    } else if (target.Begin(file, platform::AtomicFile::Special::Stream)) {
        writePath = target.WritePath();
    } else {
        const QString refusal = platform::AtomicFile::Refusal(file, platform::AtomicFile::Special::Stream);
        CliError(QStringLiteral("podcasts-cli fetch: ")
            + (refusal.isEmpty()
                    ? CliEscape(file) + QStringLiteral(": ") + platform::ErrorText(platform::GetLastError())
                    : refusal));
        return 1;
    }

    HttpTransfer transfer;
    CliProgressBar progress(!parser.isSet(quiet));
    QEventLoop loop;
    // Paced, as the download is: a report per kilobyte would cost more than
    // the transfer itself on a fast link.
    JobCallbacks<HttpTransfer> listener([&](HttpTransfer&) { loop.quit(); },
        [&](HttpTransfer& running, const JobProgress&) {
            const HttpTransfer::Progress now = running.TakeProgress();
            progress.Update(now.received, now.contentLength);
        });
    HttpTransfer::Request request;
    request.url = url;
    request.destination = writePath;
    request.toHostPath = true;
    request.timeoutMs = timeoutMs;
    request.connection = connections.GetConnection();
    request.userAgent = HttpTransfer::ConfiguredUserAgent(core.Registry());
    request.sizeLimit = limit;
    if (parser.isSet(caFile))
        request.caFile = QFileInfo(parser.value(caFile)).absoluteFilePath();
    request.listener = &listener;
    request.pacedProgress = true;

    // Ctrl-C, a kill or a closed terminal aborts like the Cancel key of a
    // screen: no partial file stays.
    CliCatchInterrupts(true);
    if (!transfer.Start(request)) {
        CliError(
            QStringLiteral("podcasts-cli fetch: ") + CliText(platform::StringId::CliCannotStartTransfer));
        return 1;
    }
    // A signal only sets the flag: the loop looks at it now and then.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (CliInterrupted())
            transfer.Abort();
    });
    tick.start(100);
    loop.exec();
    transfer.Wait();
    tick.stop();
    CliCatchInterrupts(false);

    const HttpTransfer::Result result = transfer.GetResult();
    if (result.received > 0)
        progress.End(result.received, result.contentLength);
    connections.Release();
    if (!result.succeeded) {
        CliError(QStringLiteral("podcasts-cli fetch: %1: %2").arg(shownUrl, CliEscape(result.errorText)));
        return 1;
    }
    if (!toStandardOutput && !target.Commit()) {
        CliError(QStringLiteral("podcasts-cli fetch: %1: %2")
                     .arg(CliEscape(file), platform::ErrorText(platform::GetLastError())));
        return 1;
    }
    return 0;
}

const CliCommand kFetch("fetch", "Download a URL into a file (progress on stderr)", RunFetch);

} // namespace
