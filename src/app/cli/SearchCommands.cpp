// SPDX-License-Identifier: MIT
// search and config: the online search of the channel list over the same
// directories, and the program's own settings by their value names.
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "cli/CliText.h"
#include "library/Playlist.h"
#include "net/ConnectionPool.h"
#include "platform/Registry.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "subscribe/OnlineSearch.h"
#include "subscribe/SearchDirectory.h"
#include "subscriptions/ChannelEntry.h"
#include "util/JsonWriter.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <functional>

namespace {

using platform::Hive;
using platform::Registry;

// Runs an online channel search and prints what it finds, or lists, reads and writes settings in
// the registry. Search checks its arguments before it opens a session, then starts an asynchronous
// job and waits in a local event loop until the listener ends it. Config works from a table in
// which each setting carries its key, type, fallback and validator, so one code path serves them
// all. Arguments these functions reject themselves as malformed or unknown return 2; failures
// after that return 1.
const QString kSettingsKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings");
// Holds ProbeUrl, StreamsPerHost and CaFile; the other settings in the table are under
// kSettingsKey.
const QString kNetworkKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Network");

// The caller owns the result, and both commands put it in a unique_ptr at once. A
// QCommandLineParser can be neither copied nor moved, so a local one could not be returned by
// value.
QCommandLineParser* MakeParser(const QString& description)
{
    auto* parser = new QCommandLineParser;
    parser->setApplicationDescription(description);
    parser->addHelpOption();
    return parser;
}

int Search(const QStringList& args)
{
    std::unique_ptr<QCommandLineParser> parser(MakeParser(
        QStringLiteral("Searches the podcast directories for KEYWORDS and prints the channels found.")));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print JSON instead of text."));
    const QCommandLineOption directory(QStringLiteral("directory"),
        QStringLiteral("Ask this directory instead of the enabled ones: one of %1.")
            .arg(QStringList {SearchDirectory::Name(SearchDirectory::Rss),
                SearchDirectory::Name(SearchDirectory::Itunes),
                SearchDirectory::Name(SearchDirectory::Gpodder), SearchDirectory::Name(SearchDirectory::Fyyd)}
                     .join(QStringLiteral(", "))),
        QStringLiteral("name"));
    parser->addOption(json);
    parser->addOption(directory);
    parser->addPositionalArgument(QStringLiteral("KEYWORDS"), QStringLiteral("What to search for."));
    int exitCode = 0;
    if (!CliParse(*parser, args, exitCode))
        return exitCode;
    // Separate arguments are joined with one space, so linux news and "linux news" search for the
    // same keywords.
    const QString keywords = parser->positionalArguments().join(u' ');
    if (!OnlineSearch::CanSearch(keywords)) {
        CliError(QStringLiteral("podcasts-cli search: ") + CliText(platform::StringId::CliKeywordsTooShort));
        return 2;
    }
    // Stays empty when --directory is not given, which stands for the enabled directories. The
    // option may be repeated to name several.
    std::vector<SearchDirectory::Id> directories;
    for (const QString& name : parser->values(directory)) {
        const std::optional<SearchDirectory::Id> id = SearchDirectory::FromName(name);
        if (!id) {
            CliError(QStringLiteral("podcasts-cli search: ")
                + CliText(platform::StringId::CliUnknownDirectory, {CliEscape(name)}));
            return 2;
        }
        // Drops repeats and keeps the order of first mention: fyyd, itunes, fyyd becomes fyyd,
        // itunes.
        if (std::find(directories.begin(), directories.end(), *id) == directories.end())
            directories.push_back(*id);
    }
    CliSession session;
    if (!session.Open(CliSession::Access::Read))
        return 1;
    // Needs the open session, since the host is read from its registry. It applies only when the
    // RSS directory was named on the command line, and a host made up of blanks counts as missing.
    if (std::find(directories.begin(), directories.end(), SearchDirectory::Rss) != directories.end()
        && SearchDirectory::Setting(session.Core().Registry(), SearchDirectory::kRssHostValue)
               .trimmed()
               .isEmpty()) {
        CliError(QStringLiteral("podcasts-cli search: ") + CliText(platform::StringId::CliRssNeedsHost));
        return 1;
    }

    OnlineSearch search(session.Core().Channels(), session.Core().Settings(), session.Core().Connections());
    // Declared before the listener, whose callback captures it by reference and ends the wait with
    // quit().
    QEventLoop loop;
    JobCallbacks<OnlineSearch> listener([&](OnlineSearch&) { loop.quit(); });
    search.SetListener(&listener);
    search.SetDirectories(directories);
    // Only a started search may be waited for, because loop.exec() returns only once the listener
    // has been called.
    if (search.StartSearch(keywords) != OnlineSearch::Begin::Started) {
        CliError(search.LastReport().error);
        return 1;
    }
    loop.exec();
    const OnlineSearch::Report& report = search.LastReport();
    // The two lists run in parallel: reason i belongs to directory i. A directory that fails gives
    // a message but does not end the command; only an error in the report does that, so results
    // from the others are still printed with exit code 0.
    for (std::size_t i = 0; i < search.FailedDirectories().size(); ++i)
        CliError(QStringLiteral("podcasts-cli search: ")
            + CliText(platform::StringId::CliDirectoryDidNotAnswer,
                {SearchDirectory::Name(search.FailedDirectories()[i]),
                    CliEscape(search.FailureReasons()[i])}));
    if (!report.error.isEmpty()) {
        CliError(report.error);
        return 1;
    }

    const bool asJson = parser->isSet(json);
    JsonWriter out(stdout);
    if (asJson)
        out.BeginArray();
    QByteArray text;
    for (const SearchCandidate& candidate : search.Candidates()) {
        const ChannelEntry& entry = *candidate.entry;
        // Both output forms use this title, which falls back to the entry's text when its title is
        // empty.
        const QString title = entry.title.isEmpty() ? entry.text : entry.title;
        // The star picture is what marks a candidate as subscribed; text output shows it as "* "
        // and pads other rows with two spaces, so the titles line up.
        const bool subscribed = candidate.picture == SearchCandidate::Star;
        const QString name = SearchDirectory::Name(candidate.directory);
        if (asJson) {
            // In key order, as QJsonObject writes them.
            out.BeginObject();
            out.Member("description", entry.description);
            out.Member("directory", name);
            out.Member("htmlUrl", entry.htmlUrl);
            out.Member("subscribed", subscribed);
            out.Member("title", title);
            out.Member("xmlUrl", entry.xmlUrl);
            out.EndObject();
            continue;
        }
        // Title and addresses come from outside the program and pass through CliEscape before they
        // are joined with tabs; the directory name is the program's own and is added as it is.
        text += (QString(subscribed ? QStringLiteral("* ") : QStringLiteral("  ")) + CliEscape(title) + u'\t'
            + CliEscape(entry.xmlUrl) + u'\t' + CliEscape(entry.htmlUrl) + u'\t' + name + u'\n')
                    .toUtf8();
    }
    if (asJson) {
        out.EndArray();
        // The array has to be closed before Finish(), and the flush then pushes out what stdio
        // still buffers.
        out.Finish();
        std::fflush(stdout);
    } else if (search.Candidates().empty()) {
        // Only text output prints the notice for an empty result; JSON readers get an empty array
        // instead.
        CliOutText(report.notice + u'\n');
    } else {
        CliOut(text);
    }
    return 0;
}

/// One setting the program keeps, by its registry value name.
struct ConfigValue {
    // Matched without regard to case on the command line, but stored and printed in this spelling.
    QString name;
    QString key;
    // Chooses the registry type: true reads and writes a DWORD, false a string. The validator of a
    // number setting must therefore accept only text that toUInt() can convert.
    bool number = false;
    /// The value shown before one was ever stored.
    std::function<QString()> fallback;
    /// Why a value cannot be stored; empty when it can.
    std::function<QString(const QString&)> problem;
};

// Accepts 0 up to and including last. With last = 2, "2" returns an empty string, meaning no
// problem, while "3", "-1", "abc" and empty text return the message.
QString NumberIn(const QString& value, std::uint32_t last)
{
    bool ok = false;
    const uint n = value.toUInt(&ok);
    if (!ok || n > last)
        return CliText(platform::StringId::CliWantedNumberFromZero, {QString::number(last)});
    return QString();
}

// Looks only at the first character, so an empty value is refused too.
QString DevicePathProblem(const QString& value)
{
    return value.startsWith(u'\\') ? QString() : CliText(platform::StringId::CliWantedDevicePath);
}

// The rule for each name lives in SearchDirectory; wanted is the ready-made message handed back
// when the value breaks it.
QString SearchProblem(const QString& name, const QString& value, const QString& wanted)
{
    return SearchDirectory::IsValidSetting(name, value) ? QString() : wanted;
}

// Built on the first call and unchanged afterwards. Because each call returns the same vector,
// Config may compare iterators obtained from separate calls.
const std::vector<ConfigValue>& ConfigValues()
{
    static const std::vector<ConfigValue> values = [] {
        std::vector<ConfigValue> v;
        // Settings added this way have an empty fallback, so one that was never stored lists as
        // its name and "=" with nothing after it.
        const auto setting = [&](const char* name, bool number,
                                 std::function<QString(const QString&)> problem) {
            v.push_back({QString::fromLatin1(name), kSettingsKey, number, [] { return QString(); }, problem});
        };
        setting("XmlPath", false, DevicePathProblem);
        setting("DefaultStorage", true, [](const QString& s) { return NumberIn(s, 2); });
        setting("DefaultStorageBackup", true, [](const QString& s) { return NumberIn(s, 2); });
        setting("Mydevice", false, DevicePathProblem);
        // The upper bound is part of the range, so this takes four values, 0 to 3, where the
        // storage settings above take three.
        setting("LibrarySortMode", true, [](const QString& s) { return NumberIn(s, 3); });
        v.push_back({QStringLiteral("AutoDownloadNew"), kSettingsKey, true,
            [] { return QStringLiteral("0"); }, [](const QString& s) { return NumberIn(s, 1); }});
        v.push_back(
            {QStringLiteral("UpdateIntervalMinutes"), kSettingsKey, true, [] { return QStringLiteral("0"); },
                [](const QString& s) { return NumberIn(s, CSettings::kMaxUpdateIntervalMinutes); }});
        // Cannot use NumberIn, because 0 is refused here: the range starts at 1.
        v.push_back({QStringLiteral("FeedDeadlineSeconds"), kSettingsKey, true,
            [] { return QString::number(CSettings::kDefaultFeedDeadlineSeconds); },
            [](const QString& s) {
                bool ok = false;
                const uint n = s.toUInt(&ok);
                return ok && n >= 1 && n <= CSettings::kMaxFeedDeadlineSeconds
                    ? QString()
                    : CliText(platform::StringId::CliWantedSeconds,
                        {QString::number(CSettings::kMaxFeedDeadlineSeconds)});
            }});
        v.push_back({Playlist::kFormatValue, kSettingsKey, false, [] { return QStringLiteral("m3u"); },
            [](const QString& s) {
                return Playlist::FormatNamed(s) ? QString()
                                                : CliText(platform::StringId::CliWantedPlaylistFormat);
            }});
        // The value is compared exactly, so "Dark" is refused even though the setting's name may
        // be typed in any case.
        v.push_back({QStringLiteral("Theme"), kSettingsKey, false, [] { return QStringLiteral("auto"); },
            [](const QString& s) {
                const bool known = s == u"auto" || s == u"light" || s == u"dark";
                return known ? QString() : CliText(platform::StringId::CliWantedTheme);
            }});
        v.push_back({QStringLiteral("ProbeUrl"), kNetworkKey, false,
            [] { return QStringLiteral("http://www.wikipedia.org/"); },
            [](const QString& s) {
                // StrictMode makes malformed input invalid instead of repairing it. QUrl
                // lower-cases the scheme, so an address typed with HTTP passes; one without a
                // host, or with a scheme such as ftp, does not.
                const QUrl url(s, QUrl::StrictMode);
                const bool web = url.isValid() && !url.host().isEmpty()
                    && (url.scheme() == u"http" || url.scheme() == u"https");
                return web ? QString() : CliText(platform::StringId::CliWantedWebAddress);
            }});
        // The update run's connections: HTTP/2 streams per host, and a
        // certificate authority trusted besides the system's (for a test or
        // benchmark server of one's own; verification always stays on).
        v.push_back({QStringLiteral("StreamsPerHost"), kNetworkKey, true,
            [] { return QString::number(ConnectionPool::kDefaultStreamsPerHost); },
            [](const QString& s) {
                // As with the deadline, 0 is refused. The limit is cast to uint so that both sides
                // of the comparison are unsigned.
                bool ok = false;
                const uint n = s.toUInt(&ok);
                return ok && n >= 1 && n <= uint(ConnectionPool::kMaxStreamsPerHost)
                    ? QString()
                    : CliText(platform::StringId::CliWantedNumberFromOne,
                        {QString::number(ConnectionPool::kMaxStreamsPerHost)});
            }});
        // An empty value is allowed and unsets the file. Anything else must be an absolute path to
        // an existing file, since a relative one would change meaning with the working directory.
        v.push_back({QStringLiteral("CaFile"), kNetworkKey, false, [] { return QString(); },
            [](const QString& s) {
                return s.isEmpty() || (QFileInfo(s).isAbsolute() && QFileInfo(s).isFile())
                    ? QString()
                    : CliText(platform::StringId::CliWantedPemFile);
            }});
        // These settings take both their validity rule and their default from SearchDirectory, so
        // a row here needs only the name and the message for a refused value.
        const std::vector<std::pair<QString, QString>> search {
            {SearchDirectory::kDirectoriesValue, CliText(platform::StringId::CliWantedDirectoryNames)},
            {SearchDirectory::kItunesUrlValue, CliText(platform::StringId::CliWantedWebAddress)},
            {SearchDirectory::kGpodderUrlValue, CliText(platform::StringId::CliWantedWebAddress)},
            {SearchDirectory::kFyydUrlValue, CliText(platform::StringId::CliWantedWebAddress)},
            {SearchDirectory::kRssHostValue, CliText(platform::StringId::CliWantedHost)},
            {SearchDirectory::kRssAppIdValue, CliText(platform::StringId::CliWantedNoSpaces)},
        };
        // Named copies for the lambdas: clang before 16 cannot capture a structured binding.
        for (const auto& entry : search) {
            // Captured by value below: the lambdas live as long as the static table, while these
            // strings and the search list end with the initialisation.
            const QString name = entry.first;
            const QString wanted = entry.second;
            v.push_back({name, kSettingsKey, false, [name] { return SearchDirectory::DefaultSetting(name); },
                [name, wanted](const QString& s) { return SearchProblem(name, s, wanted); }});
        }
        return v;
    }();
    return values;
}

// The fallback is used only when the registry returns no value. A stored 0 or empty string is
// shown as stored.
QString CurrentValue(const Registry& registry, const ConfigValue& value)
{
    if (value.number) {
        const auto n = registry.GetDword(Hive::CurrentUser, value.key, value.name);
        return n ? QString::number(*n) : value.fallback();
    }
    const auto s = registry.GetString(Hive::CurrentUser, value.key, value.name);
    return s ? *s : value.fallback();
}

int Config(const QStringList& args)
{
    std::unique_ptr<QCommandLineParser> parser(MakeParser(
        QStringLiteral("Lists the program's settings, prints the value of NAME, or sets NAME to VALUE.")));
    QStringList names;
    for (const ConfigValue& value : ConfigValues())
        names.append(value.name);
    // The brackets are split over the two syntax strings, so that the help line reads [NAME
    // [VALUE]].
    parser->addPositionalArgument(QStringLiteral("NAME"),
        QStringLiteral("A setting's value name, one of %1.").arg(names.join(QStringLiteral(", "))),
        QStringLiteral("[NAME"));
    parser->addPositionalArgument(
        QStringLiteral("VALUE"), QStringLiteral("Its new value."), QStringLiteral("[VALUE]]"));
    int exitCode = 0;
    if (!CliParse(*parser, args, exitCode))
        return exitCode;
    const QStringList pos = parser->positionalArguments();
    if (pos.size() > 2) {
        CliError(QStringLiteral("podcasts-cli config: ") + CliText(platform::StringId::CliGiveNameAndValue));
        return 2;
    }
    Session core;
    if (!CliOpenDevice(core))
        return 1;
    Registry& registry = core.Registry();
    // The first start writes the settings' defaults, so that they list.
    if (!core.Settings().Load()) {
        CliError(QStringLiteral("podcasts-cli: ") + CliText(platform::StringId::CliSettingsCannotBeLoaded));
        return 1;
    }
    // Runs before a new value is stored further down. The loaded settings do not hold that value,
    // so saving them later could put the older one back.
    core.Settings().Save();

    if (pos.isEmpty()) {
        for (const ConfigValue& value : ConfigValues())
            CliOutText(value.name + u'=' + CliEscape(CurrentValue(registry, value)) + u'\n');
        return 0;
    }
    // Typing theme finds Theme; the code below uses found->name, so the registry keeps the table's
    // spelling.
    const auto found = std::find_if(ConfigValues().begin(), ConfigValues().end(),
        [&](const ConfigValue& v) { return v.name.compare(pos[0], Qt::CaseInsensitive) == 0; });
    if (found == ConfigValues().end()) {
        CliError(QStringLiteral("podcasts-cli config: ")
            + CliText(platform::StringId::CliUnknownSetting, {CliEscape(pos[0])}));
        return 2;
    }
    if (pos.size() == 1) {
        CliOutText(CliEscape(CurrentValue(registry, *found)) + u'\n');
        return 0;
    }
    // Nothing is written until the validator returns an empty string; otherwise its text becomes
    // part of the message, next to the refused value.
    const QString problem = found->problem(pos[1]);
    if (!problem.isEmpty()) {
        CliError(QStringLiteral("podcasts-cli config: ")
            + CliText(platform::StringId::CliSettingTakes, {found->name, problem, CliEscape(pos[1])}));
        return 2;
    }
    // For number settings the validator has already accepted the text as an unsigned number in
    // range, so toUInt() cannot fail here.
    const bool saved = found->number
        ? registry.SetDword(Hive::CurrentUser, found->key, found->name, pos[1].toUInt())
        : registry.SetString(Hive::CurrentUser, found->key, found->name, pos[1]);
    if (!saved) {
        CliError(QStringLiteral("podcasts-cli config: ") + CliText(platform::StringId::CliSettingsNotSaved));
        return 1;
    }
    return 0;
}

const CliCommand searchCommand("search", "Search the podcast directories for channels", Search);
const CliCommand configCommand("config", "List, read or set the program's settings", Config);

} // namespace
