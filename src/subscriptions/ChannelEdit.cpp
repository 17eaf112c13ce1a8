// SPDX-License-Identifier: MIT
#include "subscriptions/ChannelEdit.h"

#include "net/NormalizeUrl.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/ParsedFeedCache.h"
#include "subscriptions/SubscriptionStore.h"
#include "util/TextUtil.h"

#include <utility>
#include <vector>

using platform::FileSystem;

namespace {

// Checks an edit of a channel's title and feed address, carries it out on disk and in the store,
// and words the result for the user. Apply first refuses bad input and conflicts, then copies the
// cached feed, renames the download folders, edits the entry and saves the tree. A failed rename
// or save takes back the copy, the renames and the edit made so far, newest first. The old cache
// file goes only after the save, and the result carries the cause, path and detail that Text turns
// into a message.
ChannelEditResult Refuse(
    ChannelEditResult::Cause cause, const Channel* taken = nullptr, const QString& path = {})
{
    ChannelEditResult result;
    result.cause = cause;
    result.taken = taken;
    result.path = path;
    return result;
}

// Builds on Refuse, which leaves the default outcome Refused in place, and turns that into Failed.
// Apply uses it only for steps that had passed all the checks.
ChannelEditResult Fail(ChannelEditResult::Cause cause, const QString& path, const QString& detail)
{
    ChannelEditResult result = Refuse(cause, nullptr, path);
    result.outcome = ChannelEditResult::Outcome::Failed;
    result.detail = detail;
    return result;
}

bool IsWebAddress(const QString& url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

/// The download folders of a channel's file name that exist now, each with
/// where it goes under the new name.
std::vector<std::pair<QString, QString>> FoldersToMove(
    CSettings& settings, const QString& from, const QString& to)
{
    std::vector<std::pair<QString, QString>> moves;
    QStringList roots;
    for (const QString& root :
        {settings.GetMyDevicePath(), settings.GetStorageCardPath(), settings.GetInternalStoragePath()}) {
        // Two settings can name the same folder. Listed twice, it would be renamed once and then
        // be missing for the second rename, which would fail the whole edit.
        if (!root.isEmpty() && !roots.contains(root, Qt::CaseInsensitive))
            roots.append(root);
    }
    for (const QString& root : roots) {
        const QString old = root + QLatin1Char('\\') + from;
        if (FileSystem::IsFolder(old))
            moves.emplace_back(old, root + QLatin1Char('\\') + to);
    }
    return moves;
}

} // namespace

ChannelEditResult ChannelEdit::Apply(SubscriptionStore& store, CSettings& settings, Channel* record,
    const QString& title, const QString& xmlUrl)
{
    using Cause = ChannelEditResult::Cause;
    if (!store.IsListed(record) || !record->entry)
        return Refuse(Cause::NotListed);
    // Copies, because the entry is later edited in place and a failed save needs the former values
    // back.
    const QString oldTitle = record->entry->title;
    const QString oldText = record->entry->text;
    const QString oldUrl = record->entry->xmlUrl;
    const QString oldFileName = record->fileName;
    // A title of nothing but spaces counts as empty and keeps the old one; " News " becomes
    // "News".
    const QString newTitle = title.trimmed().isEmpty() ? oldTitle : title.trimmed();
    const QString typedUrl = xmlUrl.trimmed();
    if (!typedUrl.isEmpty() && !IsWebAddress(typedUrl))
        return Refuse(Cause::BadUrl);
    // An address left empty keeps the stored one exactly as it is, without normalizing it, so that
    // an edit of the title alone never alters the address.
    const QString newUrl = typedUrl.isEmpty() ? oldUrl : NormalizeUrl(typedUrl);
    const QString newFileName = ChannelFileName(newTitle);
    if (newFileName.isEmpty())
        return Refuse(Cause::EmptyTitle);

    const ChannelIndex& index = store.Index();
    // Different titles can name the same files: "A/B" and "A:B" both give "A_B". The look-up by
    // title misses such a pair and the one by file name finds it. A match with the record itself
    // is no conflict.
    for (const Channel* other :
        {index.FindChannelByTitle(newTitle), index.FindChannelByFileName(newFileName)}) {
        if (other && other != record)
            return Refuse(Cause::TitleTaken, other);
    }
    if (const Channel* other = index.FindChannelByUrl(newUrl); other && other != record)
        return Refuse(Cause::UrlTaken, other);
    if (newTitle == oldTitle && newUrl == oldUrl) {
        ChannelEditResult same;
        same.outcome = ChannelEditResult::Outcome::Unchanged;
        return same;
    }

    // Everything in the way is found before anything moves.
    const bool filesFollow = newFileName != oldFileName;
    // A new title does not always mean a new file name: going from "A/B" to "A:B" leaves "A_B", so
    // the folders and the cached feed stay where they are.
    const auto folders = filesFollow ? FoldersToMove(settings, oldFileName, newFileName)
                                     : std::vector<std::pair<QString, QString>>();
    for (const auto& [from, to] : folders) {
        if (FileSystem::Exists(to))
            return Refuse(Cause::FolderInTheWay, nullptr, to);
    }

    // The cached feed is copied, not moved: until the subscription file
    // names the new title, the old file is the one a restart looks for.
    const QString oldCache = record->CachePath();
    const QString newCache = FeedCachePath(record->cacheFolder, newFileName);
    // Remembered for the undo as well: without a copy made here, there is no new cache file to
    // delete later.
    const bool copyCache = filesFollow && FileSystem::IsFile(oldCache);
    // One left under the new name by a channel once called so is not this feed's.
    if (filesFollow)
        ParsedFeedCache::Remove(newCache);
    // No folder has been renamed yet, so a failure here leaves nothing to put back.
    if (copyCache && !FileSystem::CopyFile(oldCache, newCache, false))
        return Fail(Cause::MoveFailed, oldCache, platform::ErrorText(platform::GetLastError()));

    std::vector<std::pair<QString, QString>> moved;
    // Holds the list by reference and so sees each rename added after this point.
    const auto undoMoves = [&moved] {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            FileSystem::Rename(it->second, it->first);
    };
    for (const auto& [from, to] : folders) {
        if (!FileSystem::Rename(from, to)) {
            // Read before the undo, whose own renames could replace the last error.
            const QString why = platform::ErrorText(platform::GetLastError());
            undoMoves();
            if (copyCache)
                FileSystem::DeleteFile(newCache);
            return Fail(Cause::MoveFailed, from, why);
        }
        // Added only after the rename succeeded, so the undo does not touch a folder that never
        // moved.
        moved.emplace_back(from, to);
    }

    // Serves both the edit and its rollback. The address is changed in place, which the look-ups
    // do not notice, so Reindex has to follow; Retitle is skipped when only the address differs.
    const auto setEntry = [&](const QString& t, const QString& text, const QString& url) {
        record->entry->xmlUrl = url;
        if (t != record->entry->title)
            store.Retitle(record, t);
        record->entry->text = text;
        store.Reindex(record);
    };
    // The outline text follows the new title. The rollback passes the old text separately, since
    // it may have differed from the old title.
    setEntry(newTitle, newTitle, newUrl);
    if (!store.SaveTree()) {
        // Fetched before the rollback works on the store again.
        const QString why = store.SaveProblem();
        setEntry(oldTitle, oldText, oldUrl);
        undoMoves();
        if (copyCache)
            FileSystem::DeleteFile(newCache);
        return Fail(Cause::NotSaved, QString(), why);
    }
    // The saved file names the new title now, so the old copy is no longer needed for a restart.
    if (copyCache)
        FileSystem::DeleteFile(oldCache);
    // Made from the old file or for the old address: the next reading
    // parses the feed again and keeps it anew.
    ParsedFeedCache::Remove(oldCache);
    ChannelEditResult done;
    done.outcome = ChannelEditResult::Outcome::Changed;
    return done;
}

QString ChannelEdit::Text(
    const ChannelEditResult& result, const std::function<QString(const QString&)>& showPath)
{
    namespace Id = platform::StringId;
    const auto text
        = [](int id, const QStringList& args = {}) { return FormatText(platform::Strings::Get(id), args); };
    // Only the two "taken" causes set the other channel; for the rest both strings stay empty and
    // unused.
    const QString takenTitle = result.taken && result.taken->entry ? result.taken->entry->title : QString();
    const QString takenUrl = result.taken && result.taken->entry ? result.taken->entry->xmlUrl : QString();
    // Goes by the cause, not the outcome: Changed and Unchanged both leave it at None and so give
    // an empty text.
    switch (result.cause) {
    case ChannelEditResult::Cause::None:
        return QString();
    case ChannelEditResult::Cause::NotListed:
        return platform::ErrorText(platform::ERROR_INVALID_HANDLE);
    case ChannelEditResult::Cause::EmptyTitle:
        return text(Id::ChannelTitleEmpty);
    case ChannelEditResult::Cause::TitleTaken:
        return text(Id::ChannelTitleTaken, {takenTitle, takenUrl});
    case ChannelEditResult::Cause::BadUrl:
        return text(Id::ChannelUrlNotWeb);
    case ChannelEditResult::Cause::UrlTaken:
        return text(Id::ChannelUrlTaken, {takenTitle, takenUrl});
    case ChannelEditResult::Cause::FolderInTheWay:
        return text(Id::ChannelFolderInTheWay, {showPath(result.path)});
    case ChannelEditResult::Cause::MoveFailed:
        return text(Id::ChannelNotMoved, {showPath(result.path), result.detail});
    case ChannelEditResult::Cause::NotSaved:
        return text(Id::ChannelEditNotSaved, {result.detail});
    }
    return QString();
}
