// SPDX-License-Identifier: MIT
// A subscribed channel renamed or moved to another feed address: the one
// place that knows what follows a channel's title (its cached feed file, its
// download folders) and saves the subscriptions once.
#pragma once

#include <QString>

#include <functional>

class CSettings;
class SubscriptionStore;
struct Channel;

struct ChannelEditResult {
    enum class Outcome {
        Changed, ///< saved with the new title and address
        Unchanged, ///< the channel has them already; nothing was written
        Refused, ///< nothing was changed; `cause` says why
        Failed, ///< a move or the save failed; everything was put back
    };
    enum class Cause {
        None,
        NotListed, ///< the record is no listed channel
        EmptyTitle,
        TitleTaken, ///< `taken` has this title, or one naming the same files
        BadUrl, ///< not an http or https address
        UrlTaken, ///< `taken` has this address
        FolderInTheWay, ///< `path` exists already where a download folder would go
        MoveFailed, ///< `path` could not be moved; `detail` says why
        NotSaved, ///< the subscription file was not written; `detail` says why
    };
    Outcome outcome = Outcome::Refused;
    Cause cause = Cause::None;
    const Channel* taken = nullptr;
    QString path; ///< a device path
    QString detail;
};

class ChannelEdit {
public:
    /// Gives a listed channel a new title and feed address (an empty one
    /// keeps what the channel has) and saves the subscription file. The
    /// cached feed is kept, under the new title's file name; each download
    /// folder (My Device, storage card, internal storage) is renamed with
    /// the title, so files already downloaded are still found. A new title
    /// that another channel has, or one naming the same files, is refused,
    /// as is an address another channel is subscribed at. When a step fails,
    /// what was done is undone: the channel keeps its old name and files.
    static ChannelEditResult Apply(SubscriptionStore& store, CSettings& settings, Channel* record,
        const QString& title, const QString& xmlUrl);
    /// Why a result is not Changed, for the user; each path in it shown
    /// through `showPath` (the window shows device paths, the command line
    /// host paths). Empty for Changed and Unchanged.
    static QString Text(
        const ChannelEditResult& result, const std::function<QString(const QString&)>& showPath);
};
