// SPDX-License-Identifier: MIT
// The podcast directories the online search asks: their names, their
// settings, the query each is sent and how each answer becomes candidates.
#pragma once

#include "subscriptions/ChannelEntry.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Registry;
}

class SearchDirectory {
public:
    enum Id : int { Rss = 0, Itunes = 1, Gpodder = 2, Fyyd = 3 };
    static constexpr int kCount = 4;

    // The registry values, beside the program's other settings.
    static const QString kDirectoriesValue; ///< "SearchDirectories"
    static const QString kItunesUrlValue; ///< "ItunesSearchUrl"
    static const QString kGpodderUrlValue; ///< "GpodderSearchUrl"
    static const QString kFyydUrlValue; ///< "FyydSearchUrl"
    static const QString kRssHostValue; ///< "RssSearchHost"
    static const QString kRssAppIdValue; ///< "RssSearchAppId"

    /// "rss", "itunes", "gpodder", "fyyd".
    static QString Name(Id id);
    static std::optional<Id> FromName(const QString& name);

    /// The setting's value, or its default when it was never set.
    static QString Setting(const platform::Registry& registry, const QString& valueName);
    static QString DefaultSetting(const QString& valueName);
    /// Whether a value may be stored under a search setting: a comma list of
    /// directory names, an http(s) address, a host with an optional port.
    static bool IsValidSetting(const QString& valueName, const QString& value);

    /// The directories to ask, in the order the setting names them; the
    /// service that needs a host is left out while none is set.
    static std::vector<Id> Enabled(const platform::Registry& registry);

    /// The query for trimmed keywords, every keyword character encoded so
    /// that none can change the query's structure.
    static QString QueryUrl(const platform::Registry& registry, Id id, const QString& keywords);

    /// The candidates of an answer in a device file, in answer order; none
    /// when the answer is not what the directory sends.
    static std::optional<std::vector<std::unique_ptr<ChannelEntry>>> ReadAnswer(
        Id id, const QString& devicePath);

    /// The entry a found feed becomes; none when its feed address is too
    /// short to be one (7 characters or fewer).
    static std::unique_ptr<ChannelEntry> Candidate(const QString& title, const QString& description,
        const QString& url, const QString& xmlUrl, const QString& htmlUrl);
};
