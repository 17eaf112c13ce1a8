// SPDX-License-Identifier: MIT
// update: the same run the update screen shows, with a progress bar on
// standard error, the outcome of the same closing text and a summary of the run.
#include "cli/CliCommand.h"
#include "cli/CliProgressBar.h"
#include "cli/CliSession.h"
#include "cli/CliText.h"
#include "net/CConnectionManager.h"
#include "platform/Messages.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "update/UpdateRun.h"
#include "util/TextUtil.h"

#include <QCommandLineParser>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>

namespace {

void DrawBar(const UpdateRun& run, bool tty)
{
    const int position = run.Position();
    QString status = run.StatusText();
    status.replace(QLatin1String("\r\n"), QLatin1String(" "));
    // The window's word that the network answered says nothing the next
    // status does not.
    if (status == platform::Strings::Get(platform::StringId::ConnectionSuccessful))
        return;
    if (!tty) {
        // Without a terminal, one line per change of status keeps logs readable.
        static QString last;
        if (status != last)
            CliError(status);
        last = status;
        return;
    }
    // The last column stays free: some terminals wrap as soon as it is written.
    const int room = std::max(CliProgressBar::Columns() - 1, 8);
    const int width = std::clamp(room / 3, 5, 30);
    const int filled = position * width / UpdateRun::kProgressRange;
    const QString bar = QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char(' '));
    const QString shown = QStringLiteral("[%1] %2% ").arg(bar).arg(position, 3);
    const QByteArray line
        = (u'\r' + shown + CliEscape(status).left(std::max(room - int(shown.size()), 0))).toUtf8();
    std::fprintf(stderr, "%s\x1b[K", line.constData());
    std::fflush(stderr);
}

int Update(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Brings channels up to date."));
    parser.addHelpOption();
    const QCommandLineOption all(QStringLiteral("all"), QStringLiteral("Update every channel."));
    const QCommandLineOption quiet(
        QStringList {QStringLiteral("q"), QStringLiteral("quiet")}, QStringLiteral("No progress bar."));
    parser.addOptions({all, quiet});
    parser.addPositionalArgument(QStringLiteral("TITLE"),
        QStringLiteral("Channels to update (title or feed address)."), QStringLiteral("[TITLE...]"));
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    const QStringList titles = parser.positionalArguments();
    if (parser.isSet(all) == !titles.isEmpty()) {
        CliError(QStringLiteral("podcasts-cli update: ") + CliText(platform::StringId::CliGiveAllOrTitles));
        return 2;
    }

    CliSession session;
    if (!session.Open(CliSession::Access::Write))
        return 1;
    std::vector<Channel*> channels;
    if (parser.isSet(all)) {
        for (const auto& record : session.Subscriptions().Channels())
            channels.push_back(record.get());
    } else {
        for (const QString& title : titles) {
            Channel* record = session.FindChannel(title);
            if (!record)
                return 2;
            channels.push_back(record);
        }
    }

    const bool quietly = parser.isSet(quiet);
    const bool tty = !quietly && CliProgressBar::CanRedraw();
    UpdateRun run(session.Core().Settings(), session.Core().Connections());
    QEventLoop loop;
    JobCallbacks<UpdateRun> listener([&](UpdateRun&) { loop.quit(); },
        [&](UpdateRun&, const JobProgress&) {
            if (!quietly)
                DrawBar(run, tty);
        });
    platform::MessageWindow window([&](std::uint32_t message, platform::WPARAM wParam, platform::LPARAM) {
        // The command is its own main frame: a lost connection stops the run
        // as the network-lost message stops the update screen's.
        if (message == platform::WM_CONNECTION_STATUS && wParam == platform::CONNECTION_STATUS_DISCONNECTED)
            run.NetworkLost();
        return platform::LRESULT(0);
    });
    UpdateRun::Request request;
    request.channels = &channels;
    request.allChannels = parser.isSet(all);
    run.SetListener(&listener);
    // No screen to paint first, and only the counts are shown: the feeds go
    // as soon as each channel is cached.
    request.startDelayMs = 0;
    request.keepFeeds = false;

    if (!run.ProbeNetwork()) {
        CliError(platform::Strings::Get(platform::StringId::UnableToConnect));
        return 1;
    }
    session.Core().Connections().StartWatching(
        window.Handle(), platform::WM_CONNECTED, platform::WM_CONNECTION_STATUS);
    if (!run.StartWorker(request)) {
        CliError(QStringLiteral("podcasts-cli: ") + CliText(platform::StringId::CliCannotStartUpdate));
        return 1;
    }
    loop.exec();
    run.Wait();
    session.Core().Connections().StopWatching();
    if (tty)
        std::fprintf(stderr, "\n");

    // The closing text's first paragraph is the outcome; the rest tells the
    // window's user which soft key to press.
    const QString closing = run.ClosingText().section(QLatin1String("\r\n\r\n"), 0, 0);
    CliOutText(closing + QLatin1Char('\n'));
    if (!run.FailureLine().isEmpty())
        CliError(run.FailureLine());
    CliOutText(FormatText(platform::Strings::Get(platform::StringId::UpdateSummary),
                   {QString::number(run.Changed()), QString::number(run.Unchanged()),
                       QString::number(run.Failed()), QString::number(run.BytesReceived())})
        + QLatin1Char('\n'));
    const bool saved = session.Save();
    if (run.IsDisconnected()) {
        CliError(platform::Strings::Get(platform::StringId::NetworkDisconnected));
        return 1;
    }
    return saved && run.Updated() == run.Total() ? 0 : 1;
}

const CliCommand updateCommand("update", "Update channels (--all, or by title) with a progress bar", Update);

} // namespace
