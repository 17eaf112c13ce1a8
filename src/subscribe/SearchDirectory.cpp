// SPDX-License-Identifier: MIT
#include "subscribe/SearchDirectory.h"

#include "feeds/FeedParser.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace {

// Setting reads each value below this one key of the current user's hive, so the value names need
// no path of their own.
const QString kSettingsKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings");

using Entries = std::vector<std::unique_ptr<ChannelEntry>>;

// Percent-encodes the UTF-8 form and leaves only letters, digits and "-._~" as they are, so "rock
// & roll" becomes "rock%20%26%20roll". The result is plain ASCII, which is why the Latin-1
// conversion loses nothing.
QString Encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

/// The base address with one more query part.
QString WithQuery(const QString& base, const QString& query)
{
    // A configured address may carry a query of its own: "search" becomes "search?q=jazz", while
    // "search?a=1" becomes "search?a=1&q=jazz".
    return base + (base.contains(u'?') ? u'&' : u'?') + query;
}

/// A field's text: absent or null is empty; any other type is a fault of
/// the answer.
bool Text(const QJsonObject& object, const QString& key, QString& into)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        into.clear();
        return true;
    }
    // QJsonValue::toString would turn a number or an object into an empty string, so the type is
    // checked first to keep a malformed answer apart from a missing field.
    if (!value.isString())
        return false;
    into = value.toString();
    return true;
}

// An unreadable file and a JSON syntax error both give nullopt. The shape of the document is left
// to the caller, because the directories differ in what they put at the top level.
std::optional<QJsonDocument> ReadJson(const QString& devicePath)
{
    const std::optional<QByteArray> bytes = platform::FileSystem::ReadAll(devicePath);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

/// One JSON result with the names of its fields; false when a field has the
/// wrong type.
struct JsonFields {
    QString title;
    QString xmlUrl;
    QString htmlUrl;
    QString description;
};

// Applies one directory's field reader to each array element. An element that is no object, or a
// field of the wrong type, rejects the whole answer, whereas a feed address that is too short
// drops only that result. On false, entries read so far are still in the output, so callers must
// discard it, as the three JSON readers do.
bool ReadObjects(
    const QJsonArray& array, Entries& into, const std::function<bool(const QJsonObject&, JsonFields&)>& read)
{
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return false;
        JsonFields fields;
        if (!read(value.toObject(), fields))
            return false;
        // The JSON results name a single feed address, so it fills both the url and the xmlUrl of
        // the entry. A result without one arrives here with an empty string and is passed over.
        if (auto entry = SearchDirectory::Candidate(
                fields.title, fields.description, fields.xmlUrl, fields.xmlUrl, fields.htmlUrl))
            into.push_back(std::move(entry));
    }
    return true;
}

// The answer is itself a feed whose items each describe a found podcast, so the ordinary feed
// parser reads it. A feed without usable items gives an empty list, not nullopt.
std::optional<Entries> ReadRss(const QString& devicePath)
{
    std::unique_ptr<Feed> feed = ParseFeedFile(devicePath);
    if (!feed)
        return std::nullopt;
    Entries entries;
    for (const auto& item : feed->items) {
        // The item's source address is preferred as the feed address and its link stands in when
        // there is none. The entry's url still receives the source address alone, so it stays
        // empty in the fallback case.
        const QString xmlUrl = item->sourceUrl.isEmpty() ? item->link : item->sourceUrl;
        if (auto entry
            = SearchDirectory::Candidate(item->title, item->description, item->sourceUrl, xmlUrl, item->link))
            entries.push_back(std::move(entry));
    }
    return entries;
}

// Expects an object with a "results" array. The fields read here include no description, so one is
// put together from the artist and the genre.
std::optional<Entries> ReadItunes(const QString& devicePath)
{
    const std::optional<QJsonDocument> document = ReadJson(devicePath);
    if (!document || !document->isObject())
        return std::nullopt;
    const QJsonValue results = document->object().value(QStringLiteral("results"));
    if (!results.isArray())
        return std::nullopt;
    Entries entries;
    const bool read = ReadObjects(results.toArray(), entries, [](const QJsonObject& o, JsonFields& f) {
        QString artist;
        QString genre;
        if (!Text(o, QStringLiteral("collectionName"), f.title)
            || !Text(o, QStringLiteral("feedUrl"), f.xmlUrl)
            || !Text(o, QStringLiteral("collectionViewUrl"), f.htmlUrl)
            || !Text(o, QStringLiteral("artistName"), artist)
            || !Text(o, QStringLiteral("primaryGenreName"), genre))
            return false;
        // Empty parts are left out so that no stray separator appears: "Ann" and "Jazz" give "Ann
        // - Jazz", but a genre alone gives just "Jazz".
        QStringList parts;
        for (const QString& part : {artist, genre})
            if (!part.isEmpty())
                parts << part;
        f.description = parts.join(QStringLiteral(" - "));
        return true;
    });
    // An empty "results" array counts as read and gives an empty list; nullopt is kept for an
    // answer that does not fit the format.
    return read ? std::optional<Entries>(std::move(entries)) : std::nullopt;
}

// Unlike the other two JSON directories, this one has its array at the top level, so an object is
// refused here.
std::optional<Entries> ReadGpodder(const QString& devicePath)
{
    const std::optional<QJsonDocument> document = ReadJson(devicePath);
    if (!document || !document->isArray())
        return std::nullopt;
    Entries entries;
    const bool read = ReadObjects(document->array(), entries, [](const QJsonObject& o, JsonFields& f) {
        return Text(o, QStringLiteral("title"), f.title) && Text(o, QStringLiteral("url"), f.xmlUrl)
            && Text(o, QStringLiteral("website"), f.htmlUrl)
            && Text(o, QStringLiteral("description"), f.description);
    });
    return read ? std::optional<Entries>(std::move(entries)) : std::nullopt;
}

// Expects an object with a "data" array; the field names differ from the others in their capitals,
// and QJsonObject looks keys up case-sensitively.
std::optional<Entries> ReadFyyd(const QString& devicePath)
{
    const std::optional<QJsonDocument> document = ReadJson(devicePath);
    if (!document || !document->isObject())
        return std::nullopt;
    const QJsonValue data = document->object().value(QStringLiteral("data"));
    if (!data.isArray())
        return std::nullopt;
    Entries entries;
    const bool read = ReadObjects(data.toArray(), entries, [](const QJsonObject& o, JsonFields& f) {
        return Text(o, QStringLiteral("title"), f.title) && Text(o, QStringLiteral("xmlURL"), f.xmlUrl)
            && Text(o, QStringLiteral("htmlURL"), f.htmlUrl)
            && Text(o, QStringLiteral("description"), f.description);
    });
    return read ? std::optional<Entries>(std::move(entries)) : std::nullopt;
}

// A path and a query are allowed, since WithQuery can extend either form. The value is judged as
// given, without trimming.
bool IsWebAddress(const QString& value)
{
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// Parses the value behind a scheme and accepts it only if the authority is all there is:
// "host:8080" passes, "host/x" fails on the path and "me@host" on the user part. The final
// comparison makes sure that QUrl read the whole value as the authority; it ignores case because
// QUrl lowers the host.
bool IsHostWithPort(const QString& value)
{
    if (value.isEmpty())
        return true; // no service
    // Nothing but a host and a port: a path, a user or a query would change
    // the service's address that the program puts together.
    const QUrl url(QStringLiteral("http://") + value, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.path().isEmpty() && url.userInfo().isEmpty()
        && !url.hasQuery() && !url.hasFragment() && url.authority().compare(value, Qt::CaseInsensitive) == 0;
}

} // namespace

const QString SearchDirectory::kDirectoriesValue = QStringLiteral("SearchDirectories");
const QString SearchDirectory::kItunesUrlValue = QStringLiteral("ItunesSearchUrl");
const QString SearchDirectory::kGpodderUrlValue = QStringLiteral("GpodderSearchUrl");
const QString SearchDirectory::kFyydUrlValue = QStringLiteral("FyydSearchUrl");
const QString SearchDirectory::kRssHostValue = QStringLiteral("RssSearchHost");
const QString SearchDirectory::kRssAppIdValue = QStringLiteral("RssSearchAppId");

// The switch has no default, and a number outside the enum falls through to an empty string. These
// names are also what the directory list setting is matched against, so changing one makes stored
// lists lose that directory.
QString SearchDirectory::Name(Id id)
{
    switch (id) {
    case Rss:
        return QStringLiteral("rss");
    case Itunes:
        return QStringLiteral("itunes");
    case Gpodder:
        return QStringLiteral("gpodder");
    case Fyyd:
        return QStringLiteral("fyyd");
    }
    return QString();
}

// Tries the ids from 0 to kCount - 1, so the enum values must stay contiguous and kCount must grow
// with them. Blanks around the name and its case do not matter; a blank name matches nothing.
std::optional<SearchDirectory::Id> SearchDirectory::FromName(const QString& name)
{
    for (int i = 0; i < kCount; ++i)
        if (Name(Id(i)).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return Id(i);
    return std::nullopt;
}

// The host value has no default and ends in the empty string, like an unknown name. That keeps Rss
// out of Enabled until a host is set, even if the list names it.
QString SearchDirectory::DefaultSetting(const QString& valueName)
{
    const auto is = [&](const QString& name) { return valueName.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(kDirectoriesValue))
        return QStringLiteral("itunes,gpodder,fyyd");
    if (is(kItunesUrlValue))
        return QStringLiteral("https://itunes.apple.com/search");
    if (is(kGpodderUrlValue))
        return QStringLiteral("https://gpodder.net/search.json");
    if (is(kFyydUrlValue))
        return QStringLiteral("https://api.fyyd.de/0.2/search/podcast");
    if (is(kRssAppIdValue))
        return QStringLiteral("lunarvixtqwbkelyf");
    return QString();
}

// Only an absent value falls back to the default. A stored empty string counts as set, so an empty
// directory list really means that no directory is asked.
QString SearchDirectory::Setting(const platform::Registry& registry, const QString& valueName)
{
    const auto value = registry.GetString(platform::Hive::CurrentUser, kSettingsKey, valueName);
    return value ? *value : DefaultSetting(valueName);
}

// Value names match without regard to case, and an unknown name is refused whatever the value. An
// empty directory list is valid.
bool SearchDirectory::IsValidSetting(const QString& valueName, const QString& value)
{
    const auto is = [&](const QString& name) { return valueName.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(kDirectoriesValue)) {
        const QStringList names = value.split(u',', Qt::SkipEmptyParts);
        QStringList seen;
        for (const QString& name : names) {
            // Names are compared trimmed and in lower case, so "itunes, iTunes" is refused as a
            // duplicate. "itunes,,fyyd" passes because empty parts were skipped in the split.
            if (!FromName(name) || seen.contains(name.trimmed().toLower()))
                return false;
            seen << name.trimmed().toLower();
        }
        return true;
    }
    if (is(kItunesUrlValue) || is(kGpodderUrlValue) || is(kFyydUrlValue))
        return IsWebAddress(value);
    if (is(kRssHostValue))
        return IsHostWithPort(value);
    if (is(kRssAppIdValue))
        return !value.isEmpty() && !value.contains(QRegularExpression(QStringLiteral("[\\s\\x00-\\x1f]")));
    return false;
}

// Reads leniently where IsValidSetting is strict, as the stored text is not validated again:
// unknown and repeated names are skipped and the first mention fixes the order. With no host set,
// "fyyd,foo,FYYD,rss" yields Fyyd alone.
std::vector<SearchDirectory::Id> SearchDirectory::Enabled(const platform::Registry& registry)
{
    std::vector<Id> ids;
    for (const QString& name : Setting(registry, kDirectoriesValue).split(u',', Qt::SkipEmptyParts)) {
        const std::optional<Id> id = FromName(name);
        if (!id || std::find(ids.begin(), ids.end(), *id) != ids.end())
            continue;
        if (*id == Rss && Setting(registry, kRssHostValue).trimmed().isEmpty())
            continue;
        ids.push_back(*id);
    }
    return ids;
}

// Settings are read afresh on each call, so a change takes effect with the next query. For Rss the
// host must not be empty; Enabled filters that case out, this method does not check it.
QString SearchDirectory::QueryUrl(const platform::Registry& registry, Id id, const QString& keywords)
{
    const QString words = Encoded(keywords);
    switch (id) {
    case Rss:
        // The application id is encoded as well, because IsValidSetting bars only whitespace and
        // control characters and an "&" in it would otherwise start a new parameter.
        return QStringLiteral("http://") + Setting(registry, kRssHostValue).trimmed()
            + QStringLiteral("/podcastsearchservice/v1b/searchapi.php?appid=")
            + Encoded(Setting(registry, kRssAppIdValue)) + QStringLiteral("&format=rss&sort=new&keywords=")
            + words;
    case Itunes:
        return WithQuery(Setting(registry, kItunesUrlValue),
            QStringLiteral("media=podcast&entity=podcast&limit=50&term=") + words);
    case Gpodder:
        return WithQuery(Setting(registry, kGpodderUrlValue), QStringLiteral("q=") + words);
    case Fyyd:
        return WithQuery(
            Setting(registry, kFyydUrlValue), QStringLiteral("title=") + words + QStringLiteral("&count=50"));
    }
    return QString();
}

// The id must be the one whose QueryUrl produced the file, since each reader accepts only its own
// format. An empty list means that nothing usable was found, nullopt that the answer could not be
// read.
std::optional<std::vector<std::unique_ptr<ChannelEntry>>> SearchDirectory::ReadAnswer(
    Id id, const QString& devicePath)
{
    switch (id) {
    case Rss:
        return ReadRss(devicePath);
    case Itunes:
        return ReadItunes(devicePath);
    case Gpodder:
        return ReadGpodder(devicePath);
    case Fyyd:
        return ReadFyyd(devicePath);
    }
    return std::nullopt;
}

std::unique_ptr<ChannelEntry> SearchDirectory::Candidate(const QString& title, const QString& description,
    const QString& url, const QString& xmlUrl, const QString& htmlUrl)
{
    const QString feed = xmlUrl.trimmed();
    if (feed.size() <= 7)
        return nullptr;
    auto entry = std::make_unique<ChannelEntry>();
    entry->title = title;
    entry->text = title;
    entry->description = description;
    entry->url = url.trimmed();
    entry->xmlUrl = feed;
    entry->htmlUrl = htmlUrl.trimmed();
    entry->kind = EntryKindChannel;
    entry->counter = 1;
    return entry;
}
