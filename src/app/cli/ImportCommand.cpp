// SPDX-License-Identifier: MIT
// import FILE|URL: the channel list's OPML import. A file imports like
// "Select OPML file"; a web address runs the web import and adds every
// channel of the document that is not yet subscribed, fetching each feed as
// Add does, then saves once.
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "cli/CliStandardInput.h"
#include "cli/CliText.h"
#include "net/CConnectionManager.h"
#include "platform/Messages.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "subscribe/OpmlWebImport.h"
#include "subscriptions/ChannelEntry.h"
#include "subscriptions/OpmlImport.h"
#include "util/TextUtil.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QUrl>

namespace StringId = platform::StringId;

namespace {

// Imports an OPML document by one of two routes, chosen by how the argument begins. The file route
// settles its input before it opens the session for writing, then imports in a single call. The
// web route works in steps that end through a callback; WebRun makes each one a blocking call by
// running an event loop until it ends. It tries the channels one by one and hands them over
// together at the end. Both routes return 1 on failure, while a wrong number of arguments gives 2.
bool IsWebAddress(const QString& text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

void PrintIncorrect(const QString& detail)
{
    CliError(platform::Strings::Get(StringId::OpmlIncorrect));
    if (!detail.isEmpty())
        CliError(QStringLiteral("podcasts-cli import: ") + CliEscape(detail));
}

int ImportFile(const QString& argument)
{
    // Standard input is read before the device is locked: a slow pipe holds
    // no other writer up.
    CliStandardInput input;
    const QString file = argument.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)
        ? QUrl(argument).toLocalFile()
        : input.FileFor(argument);
    if (file.isEmpty() && !input.Problem().isEmpty()) {
        PrintIncorrect(input.Problem());
        return 1;
    }
    // Checked before the session is opened, so a bad path never asks for write access.
    const QString problem = CliFileProblem(file);
    if (!problem.isEmpty()) {
        PrintIncorrect(problem);
        return 1;
    }
    CliSession session;
    if (!session.Open(CliSession::Access::Write))
        return 1;
    const OpmlImportResult result = OpmlImport::FromHostFile(session.Subscriptions(), file);
    // Nothing new counts as success, like an import that added channels. The other outcomes return
    // 1 and send their texts to standard error, whereas the notes of a success go to standard
    // output.
    switch (result.outcome) {
    case OpmlImportResult::Outcome::Incorrect:
        PrintIncorrect(result.detail);
        return 1;
    case OpmlImportResult::Outcome::NotSaved:
    case OpmlImportResult::Outcome::Damaged:
    case OpmlImportResult::Outcome::TooDeep:
    case OpmlImportResult::Outcome::NoChannels:
        CliError(result.text);
        for (const QString& note : result.notes)
            CliError(note);
        return 1;
    case OpmlImportResult::Outcome::Added:
    case OpmlImportResult::Outcome::NothingNew:
        break;
    }
    CliOutText(result.text + QLatin1Char('\n'));
    for (const QString& note : result.notes)
        CliOutText(note + QLatin1Char('\n'));
    return 0;
}

/// The web import run as the screen presents it: each step's end is heard,
/// and a lost connection ends the step under way.
class WebRun final : private JobListener<OpmlWebImport> {
public:
    explicit WebRun(Session& session)
        : m_connections(session.Connections())
        , m_import(session.Subscriptions(), session.Settings(), m_connections)
        , m_window([this](std::uint32_t message, platform::WPARAM wParam, platform::LPARAM) {
            // Only the disconnected status reaches the import; other messages are answered with 0
            // and change nothing.
            if (message == platform::WM_CONNECTION_STATUS
                && wParam == platform::CONNECTION_STATUS_DISCONNECTED)
                m_import.OnNetworkLost();
            return platform::LRESULT(0);
        })
    {
        // Set before Import() can hand the object out, so no step can end unheard.
        m_import.SetListener(this);
        m_connections.StartWatching(
            m_window.Handle(), platform::WM_CONNECTED, platform::WM_CONNECTION_STATUS);
    }
    // The destructor body runs before the members go, so the window is still there while the
    // watching stops.
    ~WebRun() override { m_connections.StopWatching(); }

    OpmlWebImport& Import() { return m_import; }

    /// Waits for a started step to be settled.
    void Finish(OpmlWebImport::Begin begin)
    {
        // A step that did not start is not waited for, since only OnJobFinished leaves the loop.
        if (begin != OpmlWebImport::Begin::Started)
            return;
        // The step may have ended before this call. Quitting a loop that is not running has no
        // effect, so exec would then wait for an end that has already passed; the flag prevents
        // that.
        if (!m_done)
            m_loop.exec();
        // Cleared for the next step, whose Finish would otherwise return at once.
        m_done = false;
    }

private:
    void OnJobProgress(OpmlWebImport&, const JobProgress&) override { }
    void OnJobFinished(OpmlWebImport&) override
    {
        m_done = true;
        m_loop.quit();
    }

    // Members are built in this order and destroyed in reverse. m_import is given m_connections
    // and so follows it; m_window comes last because its handler calls m_import, which must exist
    // before it and outlive it.
    CConnectionManager& m_connections;
    OpmlWebImport m_import;
    QEventLoop m_loop;
    bool m_done = false;
    platform::MessageWindow m_window;
};

/// The errors of one step on one line.
QString ErrorLine(const std::vector<OpmlWebImport::Report>& reports)
{
    QStringList texts;
    for (const auto& report : reports) {
        // Line breaks inside a report become blanks: the errors "a\r\nb" and "c" give "a b c".
        // Without errors the line is empty.
        if (report.error)
            texts << QString(report.text).replace(QLatin1String("\r\n"), QLatin1String(" "));
    }
    return texts.join(QLatin1Char(' '));
}

int ImportWeb(const QString& url)
{
    CliSession session;
    if (!session.Open(CliSession::Access::Write))
        return 1;
    // Declared after the session because it holds references into it, and so destroyed first.
    WebRun run(session.Core());
    OpmlWebImport& import = run.Import();
    run.Finish(import.Search(url));
    const auto searchReports = import.TakeReports();
    for (const auto& report : searchReports) {
        if (report.error) {
            CliError(report.text);
            return 1;
        }
    }
    const ChannelTree* document = import.Document();
    // No document means that reading failed, and the reader's reason is shown; a document without
    // entries gets its own message.
    if (!document || document->entries.empty()) {
        PrintIncorrect(document ? CliText(platform::StringId::CliDocumentHasNoOutlines)
                                : OpmlReader::FailureText(import.DocumentFailure()));
        return 1;
    }

    const int total = int(import.Rows().size());
    int failed = 0;
    bool offline = false;
    for (int row = 0; row < total && !offline; ++row) {
        const ChannelEntry* entry = import.Rows()[size_t(row)].entry;
        // The title is filled in last, so a "%1" in it cannot swallow one of the numbers. These
        // progress lines go to standard error, leaving standard output to the closing summary.
        const QString prefix
            = QStringLiteral("[%1/%2] %3: ").arg(row + 1).arg(total).arg(CliEscape(entry->title));
        if (import.Rows()[size_t(row)].image == OpmlWebImport::RowSubscribed) {
            CliError(prefix + CliText(platform::StringId::CliAlreadySubscribed));
            continue;
        }
        run.Finish(import.Add(row));
        const auto reports = import.TakeReports();
        // Asked before the image is looked at, so a channel refused as a duplicate is reported as
        // already subscribed and not as added. It does not count as failed.
        if (import.LastRefusal() == OpmlWebImport::Refusal::Exists) {
            CliError(prefix + CliText(platform::StringId::CliAlreadySubscribed));
            continue;
        }
        if (import.Rows()[size_t(row)].image == OpmlWebImport::RowSubscribed) {
            CliError(prefix + CliText(platform::StringId::CliAdded));
            continue;
        }
        // Only channels actually tried are counted: if the network goes at the third of five,
        // failed grows by one and the last two get no line.
        ++failed;
        CliError(prefix + ErrorLine(reports));
        // Without network the channels still to come would fail the same way.
        offline = import.WentOffline();
    }

    // Reached even after failures or a lost connection, so the channels added before them are
    // still subscribed.
    const OpmlWebImport::Outcome outcome = import.SubscribePending();
    if (outcome.error) {
        CliError(outcome.text);
        return 1;
    }
    if (outcome.text.isEmpty()) {
        // Nothing added: either everything was there already, or it failed.
        const QString text = failed || offline
            ? FormatText(platform::Strings::Get(StringId::ChannelsAdded), {QStringLiteral("0")})
            : platform::Strings::Get(StringId::AllImportedChannelsExist);
        CliOutText(text + QLatin1Char('\n'));
        return failed || offline ? 1 : 0;
    }
    CliOutText(outcome.text + QLatin1Char('\n'));
    // A partial success prints its summary and still returns 1: with four channels added and one
    // failed, a script can tell that something is missing.
    return failed || offline ? 1 : 0;
}

int Import(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Subscribes to the channels of an OPML file or of an OPML document on the web that "
                       "are not subscribed yet, and saves the subscriptions once. Only channels with an "
                       "http or https address are imported; the others are counted as skipped."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FILE|URL"),
        QStringLiteral("An OPML file (a host path; - for standard input), or the http:// or https:// "
                       "address of one."));
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        CliError(QStringLiteral("podcasts-cli import: ") + CliText(platform::StringId::CliGiveOneFileOrUrl));
        return 2;
    }
    return IsWebAddress(positional[0]) ? ImportWeb(positional[0]) : ImportFile(positional[0]);
}

const CliCommand importCommand("import", "Import the channels of an OPML file or web address", Import);

} // namespace
