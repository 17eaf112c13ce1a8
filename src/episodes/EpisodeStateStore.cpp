// SPDX-License-Identifier: MIT
#include "episodes/EpisodeStateStore.h"

#include "episodes/EpisodeDetails.h"
#include "feeds/Feed.h"
#include "platform/Device.h"
#include "platform/DeviceWriteLock.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/Trace.h"
#include "settings/CSettings.h"
#include "subscriptions/Channel.h"
#include "util/FileUtil.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// The file: a header line, then per channel a "C" line with its key followed
// by one line per episode ("S" seen or "P" played, the key, the media file
// name), and an end line with the number of episode lines, so that a file
// cut short never reads as whole. Fields are separated by tabs; a tab, a
// line break or a backslash inside one is written as a backslash escape.
constexpr char kHeader[] = "podcasts-episode-states 1";

// The backslash itself is doubled, so the two characters backslash and n in a title come out as a
// doubled backslash and n, while a real line break comes out as a single backslash and n; Unescape
// can tell them apart. Once escaped, a field holds no raw tab or line break, which is what lets
// Parse split on them.
QByteArray Escape(const QByteArray& utf8)
{
    // Text without special characters is returned as it is, sharing its data instead of being
    // built again byte by byte.
    if (!utf8.contains('\\') && !utf8.contains('\t') && !utf8.contains('\n') && !utf8.contains('\r'))
        return utf8;
    QByteArray out;
    out.reserve(utf8.size() + 8);
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Keys and names stay UTF-8 in memory: a state file of a hundred thousand
// episodes then loads without converting each of them.
bool Unescape(QByteArrayView field, QByteArray& text)
{
    // A field without a backslash is its own text, so the usual key costs one copy and no loop.
    if (!field.contains('\\')) {
        text = field.toByteArray();
        return true;
    }
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        // The index moves on to the character after the backslash. A backslash that ends the field
        // has none, and the field is refused.
        if (++i >= field.size())
            return false;
        switch (field[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        // Escape writes four pairs and no others, so another one means the file was not written by
        // Serialize or was altered since.
        default:
            return false;
        }
    }
    // The caller's text is replaced only here, after the whole field has been read; a refused
    // field leaves it as it was.
    text = std::move(out);
    return true;
}

// An empty copy name stands for a copy that could not be made, the same case in which Load turns
// m_writable off. Otherwise the notice carries the bare file name, without its folder.
QString DamagedNotice(const QString& copy)
{
    return copy.isEmpty()
        ? QStringLiteral("The episode state file is damaged and no copy of it could be kept.")
        : QStringLiteral("The episode state file was damaged; it was kept as %1 and every "
                         "episode counts as new again.")
              .arg(copy);
}

} // namespace

// Only the reference is kept, so the settings must outlive the store. Nothing is read here; the
// states come with Load.
EpisodeStateStore::EpisodeStateStore(CSettings& settings)
    : m_settings(settings)
{
}

// Asked anew on each call, so the path follows the settings when the subscription file changes.
// The folder is kept with its backslash: \A\list.xml gives \A\EpisodeStates.tsv. A path without a
// backslash names no folder and gives an empty path, on which Load leaves the store empty and
// Change keeps states in memory only.
QString EpisodeStateStore::FilePath() const
{
    const QString subscriptions = m_settings.GetSubscriptionFilePath();
    const qsizetype slash = subscriptions.lastIndexOf(u'\\');
    if (subscriptions.isEmpty() || slash < 0)
        return QString();
    return subscriptions.left(slash + 1) + QStringLiteral("EpisodeStates.tsv");
}

// A channel without an entry gives an empty key, which MarkSeen, SetState and MarkAllPlayed take
// as nothing to do.
QString EpisodeStateStore::ChannelKey(const Channel& channel)
{
    return channel.entry ? channel.entry->xmlUrl : QString();
}

QString EpisodeStateStore::EpisodeKey(const FeedItem& item)
{
    // Prefixed, so that a guid never equals another episode's address.
    if (!item.guid.isEmpty())
        return QStringLiteral("g:") + item.guid;
    if (!item.enclosure.url.isEmpty())
        return QStringLiteral("u:") + item.enclosure.url;
    // Six decimals of a day are steps of about 0.09 seconds, so episodes with the same title stay
    // apart when their times differ by a second. Without a date the key ends in the tab. The fixed
    // format matters: another one would give other keys, and the stored states would no longer be
    // found.
    const QString date = HasEpisodeDate(item.date) ? QString::number(item.date.days, 'f', 6) : QString();
    return QStringLiteral("t:") + item.title + QLatin1Char('\t') + date;
}

// Fills m_channels as it goes, so a false result may leave part of the states behind; Load clears
// them then. True needs the exact header, well-formed lines and an end line whose count agrees.
bool EpisodeStateStore::Parse(const QByteArray& bytes)
{
    m_channels.clear();
    const QByteArrayView all(bytes);
    qsizetype at = 0;
    // Hands out views into the bytes without copying, so they are valid only while the array
    // lives. The line break is not part of the view.
    auto nextLine = [&](QByteArrayView& line) {
        if (at >= all.size())
            return false;
        qsizetype end = all.indexOf('\n', at);
        if (end < 0)
            return false; // every line ends with a line break; a cut one does not
        line = all.sliced(at, end - at);
        at = end + 1;
        return true;
    };
    QByteArrayView line;
    if (!nextLine(line) || line != QByteArrayView(kHeader))
        return false;
    ChannelStates* current = nullptr;
    qint64 episodes = 0;
    while (nextLine(line)) {
        if (line.startsWith("E\t")) {
            bool ok = false;
            const qint64 count = line.sliced(2).toLongLong(&ok);
            // The count is of episode lines, not of distinct keys, and nothing may follow the end
            // line. With three episode lines read, "E", tab, "3" as the last line passes; "2", or
            // any byte after it, makes the file damaged.
            return ok && count == episodes && at == all.size();
        }
        if (line.startsWith("C\t")) {
            QByteArray key;
            if (!Unescape(line.sliced(2), key))
                return false;
            // The pointer stays good until the next channel line, since only this statement
            // inserts into m_channels. A channel named twice goes on filling the same states.
            current = &m_channels[QString::fromUtf8(key)];
            continue;
        }
        // An episode line needs a channel line before it. The size is tested first, since the
        // marks are read by index.
        if (!current || line.size() < 2 || line[1] != '\t' || (line[0] != 'S' && line[0] != 'P'))
            return false;
        const QByteArrayView rest = line.sliced(2);
        // The first raw tab ends the key, because a tab inside a key was escaped. The rest is the
        // file name, which may be empty.
        const qsizetype tab = rest.indexOf('\t');
        if (tab < 0)
            return false;
        QByteArray key;
        Entry entry;
        if (!Unescape(rest.first(tab), key) || !Unescape(rest.sliced(tab + 1), entry.fileName))
            return false;
        entry.state = line[0] == 'P' ? EpisodeState::Played : EpisodeState::Seen;
        current->insert(key, std::move(entry));
        ++episodes;
    }
    // The lines ran out before an end line was met, so the file was cut short even if each line in
    // it was good.
    return false;
}

// One channel with one seen and one played episode gives five lines: header, channel, two episodes
// and "E", tab, "2". Parse must accept whatever is written here, so the two change together, and a
// new format needs a new header.
QByteArray EpisodeStateStore::Serialize() const
{
    QByteArray out;
    out += kHeader;
    out += '\n';
    // In key order, so the same states always write the same file.
    QStringList channels = m_channels.keys();
    channels.sort();
    qint64 episodes = 0;
    for (const QString& channel : channels) {
        const ChannelStates& states = m_channels[channel];
        // A channel left without states gets no line, so after the next load KnowsChannel says
        // false for it.
        if (states.isEmpty())
            continue;
        out += "C\t" + Escape(channel.toUtf8()) + '\n';
        QList<QByteArray> keys = states.keys();
        // A hash gives its keys in no fixed order, so the sort is needed to keep the file stable.
        std::sort(keys.begin(), keys.end());
        for (const QByteArray& key : keys) {
            const Entry& entry = states[key];
            out += entry.state == EpisodeState::Played ? "P\t" : "S\t";
            out += Escape(key);
            out += '\t';
            out += Escape(entry.fileName);
            out += '\n';
            ++episodes;
        }
    }
    out += "E\t" + QByteArray::number(episodes) + '\n';
    return out;
}

// Starts from an empty, writable store each time, so a second call forgets the notice and the
// write ban of the first.
bool EpisodeStateStore::Load()
{
    m_channels.clear();
    m_loadNotice.clear();
    m_writable = true;
    m_stamp = {};
    const QString path = FilePath();
    if (path.isEmpty())
        return true;
    const QString host = platform::Device::ToHostPath(path);
    // The stamp is taken before the bytes are read. If another process writes in between, the
    // stamp is the older one and the next ReloadIfChanged reads again; taken afterwards, it would
    // hide that write.
    m_stamp = platform::FileStamp::Of(host);
    if (!m_stamp.exists)
        return true;
    const std::optional<QByteArray> bytes = platform::FileSystem::ReadAll(path);
    // A file that exists but cannot be read goes the same way as one that does not parse.
    if (bytes && Parse(*bytes))
        return true;
    m_channels.clear();
    // States are only a convenience: losing them makes episodes new again,
    // but the damaged file stays for whoever wants to look into it.
    const QString copy = platform::AtomicFile::KeepDamagedCopy(host);
    // Without a copy the damaged file is the only one left, so Change must not write over it.
    m_writable = !copy.isEmpty();
    m_loadNotice = DamagedNotice(copy.isEmpty() ? QString() : QFileInfo(copy).fileName());
    platform::Trace::Tob(QStringLiteral("EpisodeStateStore::Load"), m_loadNotice);
    return m_writable;
}

// Compares stamps only, so it is cheap when nothing changed. A reload replaces m_channels
// entirely, which ends all iterators and references into it.
void EpisodeStateStore::ReloadIfChanged()
{
    const QString path = FilePath();
    if (path.isEmpty())
        return;
    if (platform::FileStamp::Of(platform::Device::ToHostPath(path)) != m_stamp)
        Load();
}

// Every changing method passes through here with a function that edits the hash and says whether
// it altered anything. That function runs on the states as just reloaded, so it must look up its
// channel itself and not rely on anything found earlier.
bool EpisodeStateStore::Change(const std::function<bool(QHash<QString, ChannelStates>&)>& change)
{
    m_saveProblem.clear();
    const QString path = FilePath();
    if (path.isEmpty()) {
        change(m_channels);
        return true;
    }
    const platform::DeviceWriteLock lock;
    if (!lock.IsHeld()) {
        m_saveProblem = lock.Problem();
        return false;
    }
    // Reading again has to come after the lock is held and before the change; otherwise states
    // another process saved meanwhile would be overwritten by this store's older ones.
    ReloadIfChanged();
    if (!change(m_channels))
        return true; // nothing changed: nothing to write
    if (!m_writable) {
        m_saveProblem = m_loadNotice;
        return false;
    }
    CreateFolderPath(path.left(path.lastIndexOf(u'\\')));
    const QString host = platform::Device::ToHostPath(path);
    if (!platform::AtomicFile::Write(host, Serialize(), -1, platform::AtomicFile::Previous::Keep)) {
        m_saveProblem = platform::ErrorText(platform::GetLastError());
        return false;
    }
    // Takes note of the store's own write, so that the next ReloadIfChanged does not read it back
    // as somebody else's.
    m_stamp = platform::FileStamp::Of(host);
    return true;
}

EpisodeState EpisodeStateStore::StateOf(const QString& channelKey, const FeedItem& item) const
{
    const auto channel = m_channels.constFind(channelKey);
    if (channel == m_channels.cend())
        return EpisodeState::New;
    const auto entry = channel->constFind(EpisodeKey(item).toUtf8());
    return entry == channel->cend() ? EpisodeState::New : entry->state;
}

int EpisodeStateStore::NewCount(const QString& channelKey, const Feed& feed) const
{
    const auto channel = m_channels.constFind(channelKey);
    if (channel == m_channels.cend())
        return int(feed.items.size());
    // An episode listed twice in the feed is one episode.
    QSet<QByteArray> counted;
    // Counting goes through a set of keys: a feed that lists a, b and b again, with a already
    // known, has one new episode.
    for (const auto& item : feed.items) {
        const QByteArray key = EpisodeKey(*item).toUtf8();
        if (!channel->contains(key))
            counted.insert(key);
    }
    return int(counted.size());
}

// For callers that have the keys but no Feed. They must come from EpisodeKey in UTF-8, or they
// match nothing stored.
int EpisodeStateStore::NewCount(const QString& channelKey, const std::vector<QByteArray>& episodeKeys) const
{
    const auto channel = m_channels.constFind(channelKey);
    if (channel == m_channels.cend())
        return int(episodeKeys.size());
    QSet<QByteArray> counted;
    for (const QByteArray& key : episodeKeys) {
        if (!channel->contains(key))
            counted.insert(key);
    }
    return int(counted.size());
}

bool EpisodeStateStore::MarkSeen(const QString& channelKey, const Feed& feed, const FileCheck& fileExists)
{
    if (channelKey.isEmpty())
        return true;
    // Two passes: the first adds the feed's episodes and collects their keys, the second drops
    // stored ones that are in neither the feed nor on the device. An episode already stored keeps
    // its state, so a played one does not fall back to seen.
    return Change([&](QHash<QString, ChannelStates>& channels) {
        ChannelStates& states = channels[channelKey];
        bool changed = false;
        QSet<QByteArray> live;
        for (const auto& item : feed.items) {
            const QByteArray key = EpisodeKey(*item).toUtf8();
            const QByteArray fileName = item->localFileName.toUtf8();
            live.insert(key);
            auto entry = states.find(key);
            if (entry == states.end()) {
                states.insert(key, Entry {EpisodeState::Seen, fileName});
                // An empty name does not replace a remembered one, which the second pass and
                // FileNames still need.
                changed = true;
            } else if (entry->fileName != fileName && !fileName.isEmpty()) {
                entry->fileName = fileName;
                changed = true;
            }
        }
        for (auto entry = states.begin(); entry != states.end();) {
            // The feed is asked first, so fileExists runs only for episodes that left it and have
            // a name. With an empty fileExists, all that left are dropped.
            if (live.contains(entry.key())
                || (!entry->fileName.isEmpty() && fileExists
                    && fileExists(QString::fromUtf8(entry->fileName)))) {
                ++entry;
            } else {
                // Erasing gives the next position, so the iterator moves on in one branch or the
                // other, never both.
                entry = states.erase(entry);
                changed = true;
            }
        }
        return changed;
    });
}

bool EpisodeStateStore::SetState(const QString& channelKey, const FeedItem& item, EpisodeState state)
{
    if (channelKey.isEmpty())
        return true;
    return Change([&](QHash<QString, ChannelStates>& channels) {
        const QByteArray key = EpisodeKey(item).toUtf8();
        // New is never stored: it is the absence of an entry. The channel is looked up with find,
        // since indexing would create it.
        if (state == EpisodeState::New) {
            const auto channel = channels.find(channelKey);
            return channel != channels.end() && channel->remove(key) > 0;
        }
        ChannelStates& states = channels[channelKey];
        auto entry = states.find(key);
        if (entry != states.end() && entry->state == state)
            return false;
        // Inserting replaces an existing entry whole, its state and file name together.
        states.insert(key, Entry {state, item.localFileName.toUtf8()});
        return true;
    });
}

bool EpisodeStateStore::MarkAllPlayed(const QString& channelKey, const Feed& feed)
{
    if (channelKey.isEmpty())
        return true;
    return Change([&](QHash<QString, ChannelStates>& channels) {
        ChannelStates& states = channels[channelKey];
        bool changed = false;
        for (const auto& item : feed.items) {
            // Indexing creates a missing entry with the default state Seen, which then differs
            // from Played and so counts as a change. An episode listed twice finds itself played
            // the second time.
            Entry& entry = states[EpisodeKey(*item).toUtf8()];
            if (entry.state != EpisodeState::Played) {
                entry.state = EpisodeState::Played;
                changed = true;
            }
            if (entry.fileName.isEmpty() && !item->localFileName.isEmpty()) {
                entry.fileName = item->localFileName.toUtf8();
                changed = true;
            }
        }
        return changed;
    });
}

bool EpisodeStateStore::DropChannel(const QString& channelKey)
{
    return Change([&](QHash<QString, ChannelStates>& channels) { return channels.remove(channelKey) > 0; });
}

bool EpisodeStateStore::MoveChannel(const QString& fromKey, const QString& toKey)
{
    if (fromKey == toKey)
        return true;
    return Change([&](QHash<QString, ChannelStates>& channels) {
        const auto from = channels.find(fromKey);
        if (from == channels.end())
            return false;
        // The states are moved out and the old entry erased before the new key is indexed, because
        // that insertion may rehash and end the iterator. States already kept under the new key
        // are replaced, not merged.
        ChannelStates moved = std::move(*from);
        channels.erase(from);
        channels[toKey] = std::move(moved);
        return true;
    });
}

QStringList EpisodeStateStore::FileNames(const QString& channelKey) const
{
    QStringList names;
    const auto channel = m_channels.constFind(channelKey);
    if (channel == m_channels.cend())
        return names;
    for (const Entry& entry : *channel) {
        if (!entry.fileName.isEmpty())
            names.append(QString::fromUtf8(entry.fileName));
    }
    return names;
}

qsizetype EpisodeStateStore::Size() const
{
    qsizetype size = 0;
    for (const ChannelStates& states : m_channels)
        size += states.size();
    return size;
}
