// SPDX-License-Identifier: MIT
// download TITLE INDEX...: the episode download of the download screen, one
// episode after another into the chosen storage, with a progress bar on
// standard error and each download's closing status on standard output.
#include "cli/CliCommand.h"
#include "cli/CliProgressBar.h"
#include "cli/CliSession.h"
#include "cli/CliText.h"
#include "cli/DownloadNewCommand.h"
#include "cli/EpisodeCli.h"
#include "episodes/DownloadStorageCheck.h"
#include "episodes/EpisodeDownload.h"
#include "episodes/EpisodeFiles.h"
#include "episodes/PartialRecord.h"
#include "feeds/Feed.h"
#include "net/CConnectionManager.h"
#include "platform/Device.h"
#include "platform/Messages.h"
#include "platform/StorageWatcher.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "settings/StorageProfileTable.h"
#include "subscriptions/Channel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

/// One episode to fetch: the channel's folder name and the item.
struct Job {
    QString channel;
    // Held by value, so a job made from a partial record needs no loaded feed behind it.
    FeedItem item;
};

/// The waits between tries: the program's own, or for tests the
/// comma-separated milliseconds of PODCASTS_RETRY_DELAYS_MS ("none": no retry).
std::vector<int> RetryDelays()
{
    const QString value = qEnvironmentVariable("PODCASTS_RETRY_DELAYS_MS");
    // Unset and empty are treated alike: both give the built-in waits.
    if (value.isEmpty())
        return EpisodeDownload::DefaultRetryDelays();
    std::vector<int> delays;
    for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int ms = part.trimmed().toInt(&ok);
        // Parts that are no number or are negative are dropped: "500,abc,-1,2000" gives 500 and
        // 2000. "none" is dropped the same way, and the empty list it leaves means no retry.
        if (ok && ms >= 0)
            delays.push_back(ms);
    }
    return delays;
}

// Only turns CR LF pairs into LF; a text of several lines keeps its lines.
QString OneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

void ShowNotices(EpisodeDownload& download)
{
    for (const EpisodeDownload::Notice& notice : download.TakeNotices())
        CliError(OneLine(notice.text));
}

/// Runs one download to its end; true when the file has its final name.
bool RunOne(EpisodeDownload& download, const QString& channelFileName, const FeedItem& item, bool quiet,
    bool restart, bool& stopAll)
{
    download.SetRestart(restart);
    download.SetRetryDelays(RetryDelays());
    CliProgressBar bar(!quiet);
    QEventLoop loop;
    bool ended = false;
    JobCallbacks<EpisodeDownload> listener(
        [&](EpisodeDownload&) {
            // The flag is needed beside quit(): if the download ends before exec() is entered,
            // quit() has no loop to stop, and the wait below would never be ended by this
            // callback.
            ended = true;
            loop.quit();
        },
        [&](EpisodeDownload&, const JobProgress& progress) { bar.Update(progress.done, progress.total); });
    download.SetListener(&listener);
    // A terminal's bar needs no more than ten redraws a second; a report per
    // block would wake the command for every write of a fast download.
    download.SetProgressInterval(100);
    const EpisodeDownload::Begin begin = download.Start(channelFileName, item);
    // A refused start returns before the event loop is entered. InvalidItem, StartFailed and
    // AlreadyDownloading concern this one episode and let the run go on; any other reason sets
    // stopAll.
    if (begin != EpisodeDownload::Begin::Started) {
        ShowNotices(download);
        if (begin == EpisodeDownload::Begin::StorageAbsent)
            CliError(
                QStringLiteral("podcasts-cli download: ") + CliText(platform::StringId::CliStorageNotThere));
        CliOutText(OneLine(download.StatusText()) + QLatin1Char('\n'));
        // The next episode would meet the same storage and the same network.
        stopAll = begin != EpisodeDownload::Begin::InvalidItem && begin != EpisodeDownload::Begin::StartFailed
            && begin != EpisodeDownload::Begin::AlreadyDownloading;
        return false;
    }
    // A signal only sets the flag: the loop looks at it now and then.
    QTimer interrupts;
    // Stop() is called from the event loop, not from the signal handler. The wait is still left
    // through the end callback, so the closing status is printed for a stopped download too.
    QObject::connect(&interrupts, &QTimer::timeout, [&] {
        if (CliInterrupted())
            download.Stop();
    });
    // An interrupt is noticed within about a tenth of a second while the loop is running.
    interrupts.start(100);
    if (!ended)
        loop.exec();
    interrupts.stop();
    // With nothing received there is no closing bar to draw.
    if (download.ReceivedLength() > 0)
        bar.End(download.ReceivedLength(), download.ContentLength());
    ShowNotices(download);
    CliOutText(OneLine(download.StatusText()) + QLatin1Char('\n'));
    // The window's text names the device path; a shell user needs the host one.
    if (download.GetOutcome() == EpisodeDownload::Outcome::RenameFailed)
        CliError(QStringLiteral("podcasts-cli download: ")
            + CliText(platform::StringId::CliFileNotMade, {CliEscape(CliHostPath(download.TargetPath()))}));
    // A lost network or a removed card would meet the next episode as well, and an interrupt is
    // meant for the whole run. Other failures leave stopAll false, so the remaining episodes are
    // still tried.
    stopAll = CliInterrupted() || download.IsDisconnected() || download.IsCardRemoved();
    // A download whose file could not be given its final name is reported above and counts as
    // failed here.
    return download.GetOutcome() == EpisodeDownload::Outcome::Succeeded;
}

// Turns the arguments into a list of jobs, checks them all, then runs them one at a time under the
// device and network watchers. The result is 2 for arguments that do not fit together or an
// unknown channel, 1 when an episode is refused, fails or is not reached, and 0 when each one is
// on the device or there is no partial to resume.
int Download(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Downloads episodes into the chosen storage's folder of the channel. "
                       "A download the network cuts off tries again by itself (after 2, 8 and 30 s), "
                       "going on from the bytes it has; a failed one names its cause. What a stopped "
                       "or failed download kept is resumed the next time (see `partial`). An episode "
                       "that is already being downloaded (by the window or another run) is refused. "
                       "Ctrl-C, SIGTERM and a closed terminal (SIGHUP) stop; the partial file stays "
                       "to be resumed when the server allows it."));
    parser.addHelpOption();
    const QCommandLineOption quiet(
        QStringList {QStringLiteral("q"), QStringLiteral("quiet")}, QStringLiteral("No progress bar."));
    parser.addOption(quiet);
    const QCommandLineOption restart(QStringLiteral("restart"),
        QStringLiteral("Start over: throw away what an earlier download of the episode kept."));
    parser.addOption(restart);
    const QCommandLineOption partial(
        QStringLiteral("partial"), QStringLiteral("Resume every partial download (no TITLE or INDEX)."));
    parser.addOption(partial);
    const QCommandLineOption newOnes(QStringLiteral("new"),
        QStringLiteral(
            "Every new episode not on the device yet, of the channels named (of all without a TITLE)."));
    parser.addOption(newOnes);
    const QCommandLineOption guid(QStringLiteral("guid"),
        QStringLiteral("An episode by its guid (may be repeated)."), QStringLiteral("GUID"));
    parser.addOption(guid);
    parser.addPositionalArgument(
        QStringLiteral("TITLE"), QStringLiteral("The channel's title or feed address."));
    parser.addPositionalArgument(QStringLiteral("INDEX"), QStringLiteral("Episode numbers (1 is the first)."),
        QStringLiteral("INDEX..."));
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    const QStringList pos = parser.positionalArguments();
    const bool resumeAll = parser.isSet(partial);
    const bool newOnly = parser.isSet(newOnes);
    const QStringList guids = parser.values(guid);
    // Resuming takes its episodes from the kept records, so whatever would choose others, or throw
    // the kept bytes away, is refused.
    if (resumeAll && (!pos.isEmpty() || parser.isSet(restart) || newOnly || !guids.isEmpty())) {
        CliError(QStringLiteral("podcasts-cli download: ")
            + CliText(platform::StringId::CliPartialTakesNothingElse));
        return 2;
    }
    // A title alone is enough only with --guid: "Show" is refused, "Show 3" and "Show --guid X" go
    // on. With --new even the title may be left out.
    if (!resumeAll && !newOnly && (pos.isEmpty() || (pos.size() < 2 && guids.isEmpty()))) {
        CliError(
            QStringLiteral("podcasts-cli download: ") + CliText(platform::StringId::CliGiveTitleAndIndexes));
        return 2;
    }
    CliSession session;
    // Read access takes no device write lock, so a long download does not keep other writers from
    // the subscription file.
    if (!session.Open(CliSession::Access::Read))
        return 1;
    CSettings& settings = session.Core().Settings();

    // Every episode is checked before anything is fetched, as the episode
    // list does before it opens the download screen; a kept partial needs
    // room for the rest only.
    std::vector<Job> episodes;
    // Tells whether one job fits the storage. An episode of 50 MB with 20 MB kept asks for 30 MB;
    // with --restart the kept bytes do not count and it asks for 50 MB.
    const auto check = [&](const Job& job) {
        const std::int64_t kept
            = parser.isSet(restart) ? 0 : EpisodeDownload::ResumableBytes(settings, job.channel, job.item);
        // Zero means there is room; any other value is the id of the message to show.
        if (const int message = DownloadStorageCheck::Check(settings, job.item.enclosure.length - kept)) {
            CliError(OneLine(platform::Strings::Get(message)));
            return false;
        }
        return true;
    };
    if (resumeAll) {
        for (const KeptPartial& kept : PartialRecord::FindAll(settings)) {
            Job job {kept.record.channel, kept.record.Item()};
            // A record that gives no downloadable episode is passed over, so it does not keep the
            // others from being resumed. An episode the user named is treated more strictly below
            // and ends the command.
            if (EpisodePicture(job.item) == EpisodePictureNone)
                continue;
            if (!check(job))
                return 1;
            episodes.push_back(job);
        }
        // Having nothing to resume is a normal result, not a failure, hence the message on
        // standard output and exit code 0.
        if (episodes.empty()) {
            CliOutText(CliText(platform::StringId::CliNoPartialDownloads) + QLatin1Char('\n'));
            return 0;
        }
    } else {
        EpisodeDownloads chosen;
        if (newOnly) {
            // With --new each positional argument is a title, so numbers are not read as episode
            // indexes here.
            if (!CollectNewEpisodes(session, pos, chosen, exitCode))
                return exitCode;
        } else {
            Channel* channel = session.FindChannel(pos[0]);
            if (!channel)
                return 2;
            Feed* feed = session.LoadFeed(channel);
            // The first argument was the title, the rest are numbers. Episodes are fetched in the
            // order given, those named by --guid after those named by number.
            for (const QString& index : pos.mid(1)) {
                FeedItem* item = CliFindEpisode(session, feed, index, false, exitCode);
                if (!item)
                    return exitCode;
                chosen.emplace_back(channel, item);
            }
            for (const QString& value : guids) {
                FeedItem* item = CliFindEpisode(session, feed, value, true, exitCode);
                if (!item)
                    return exitCode;
                chosen.emplace_back(channel, item);
            }
        }
        for (const auto& [channel, item] : chosen) {
            ClassifyEpisode(*item);
            // One unusable episode ends the command while nothing has been fetched yet, even when
            // the others are fine.
            if (EpisodePicture(*item) == EpisodePictureNone) {
                const QString index = QString::number(EpisodeIndexOf(*channel->feed, *item));
                CliError(QStringLiteral("podcasts-cli download: ")
                    + CliText(platform::StringId::CliEpisodeProblem,
                        {CliEscape(index), platform::Strings::Get(platform::StringId::InvalidItem)}));
                return 1;
            }
            // The item is copied, so what the download loop changes in the job does not reach the
            // feed in memory.
            Job job {channel->fileName, *item};
            if (!check(job))
                return 1;
            episodes.push_back(job);
        }
    }

    // The device and network events the main frame would pass on.
    EpisodeDownload* current = nullptr;
    // Hands events to the download that is running. Between downloads `current` is null and an
    // event is dropped, as there is nothing it could stop.
    platform::MessageWindow window(
        [&](std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
            if (!current)
                return platform::LRESULT(0);
            if (message == platform::WM_DEVICECHANGE)
                current->OnDeviceChanged(wParam);
            else if (message == platform::WM_NETWORK_LOST)
                current->OnNetworkLost(lParam != 0);
            else if (message == platform::WM_CONNECTION_STATUS
                && wParam == platform::CONNECTION_STATUS_DISCONNECTED)
                current->OnNetworkLost(false);
            return platform::LRESULT(0);
        });
    window.SetTopLevel(true);
    platform::StorageWatcher watcher(StorageProfileTable::StorageRoots(session.Core().Registry()), 500);
    watcher.Start();
    // Connection events are posted to the window above, so the window has to exist before this
    // call and until StopWatching() below.
    session.Core().Connections().StartWatching(
        window.Handle(), platform::WM_CONNECTED, platform::WM_CONNECTION_STATUS);

    // A closed terminal ends the run as Ctrl-C does: cancelled, no partial left.
    CliCatchInterrupts(true);
    int succeeded = 0;
    // Counts the episodes the loop got to, so that a run cut short can be told from a complete
    // one.
    int tried = 0;
    for (Job& job : episodes) {
        if (CliInterrupted())
            break;
        ++tried;
        // Looked up again right before each download, since the file may have appeared after the
        // list was made. An episode already there counts as a success and is not fetched again.
        if (const QString path = RefreshDownloaded(settings, job.channel, job.item, true); !path.isEmpty()) {
            CliError(QStringLiteral("podcasts-cli download: ")
                + CliText(platform::StringId::CliAlreadyThere,
                    {CliEscape(job.item.title), CliEscape(CliHostPath(path))}));
            ++succeeded;
            continue;
        }
        // Each episode gets its own object, so the outcome and byte counts of one do not carry
        // over to the next.
        EpisodeDownload download(settings, session.Core().Connections());
        current = &download;
        bool stopAll = false;
        if (RunOne(download, job.channel, job.item, parser.isSet(quiet), parser.isSet(restart), stopAll))
            ++succeeded;
        // Cleared before `download` goes out of scope; otherwise a later event would reach a
        // destroyed object.
        current = nullptr;
        if (stopAll)
            break;
    }
    // Reached after a full run and after an early break alike, so the interrupt handling and both
    // watchers are undone on either path.
    CliCatchInterrupts(false);
    watcher.Stop();
    session.Core().Connections().StopWatching();
    // Of 3 episodes, 2 fetched and an interrupt before the third gives 1; 2 fetched and 1 already
    // there gives 0.
    return succeeded == int(episodes.size()) && tried == int(episodes.size()) ? 0 : 1;
}

// Download is reached through the pointer given to this object; nothing else here calls it.
const CliCommand downloadCommand("download", "Download episodes by number, with a progress bar", Download);

} // namespace
