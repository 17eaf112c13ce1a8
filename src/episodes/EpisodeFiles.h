// SPDX-License-Identifier: MIT
// The episode rules every screen and command shares: an episode's media kind
// and media file name, where its downloaded file is, the picture and row text
// of the episode list, and playing the file.
#pragma once

#include <QSet>
#include <QString>

class CSettings;
namespace platform {
class Registry;
}
struct Feed;
struct FeedItem;

/// Pictures of the episode list (bitmap 205) that the rules below produce.
enum EpisodePictureIndex : int {
    EpisodePictureNone = 0, ///< no usable media
    EpisodePictureAudio = 5,
    EpisodePictureAudioDownloaded = 6,
    EpisodePictureVideo = 9,
    EpisodePictureVideoDownloaded = 10,
};

/// Longest extension taken from an enclosure address.
inline constexpr int kMaxMediaExtension = 8;

/// The extension of an enclosure address's media file, with its dot (".mp3"):
/// taken from the last segment of the path only, after percent-decoding, and
/// only when it is a run of 1 to kMaxMediaExtension ASCII letters and digits
/// (not "qdl", the partial files' own). Empty otherwise, so that no address
/// can put a separator, a ".." or a control character into a file name.
QString MediaExtensionOfUrl(const QString& url);

/// ChannelFileName of the title (and of the suffix, which a long title
/// makes room for) followed by the address's media extension; empty when the
/// address gives none.
QString MediaFileName(const QString& title, const QString& url, const QString& suffix = QString());

/// Classifies every episode of the feed and keeps two of them from sharing a
/// media file: the first of a name keeps it, so files downloaded before are
/// still found; a later one gets its date (" 2024-05-01") and, when that is
/// not enough, a short hash of its guid (else of its address or title).
void DistinguishSameTitleEpisodes(Feed& feed);

/// Sets the item's mediaKind (0 none, 1 audio, 2 video: MediaType::KindOf
/// of its media file's name, and of the enclosure's type for a name the
/// system does not know; 0 also without an address or a usable extension)
/// and localFileName (empty when the kind is 0).
void ClassifyEpisode(FeedItem& item);

/// Whether the storage card or the internal storage is there: only then is
/// a search of all storages any wider than My Device.
bool SearchAllStorages(const platform::Registry& registry);

/// The first existing file "<root>\<channel folder>\<media file>" below My
/// Device and, with searchAll, below the storage card, then My Storage; a
/// storage that is not there is skipped. Empty when none is found, or when
/// either name is empty (a search must stay inside a channel's folder).
QString FindEpisodeFile(
    CSettings& settings, const QString& channelFileName, const QString& mediaFileName, bool searchAll);

/// The names of the files in the channel's folder on My Device and, with
/// searchAll, the storage card and My Storage: one listing per storage, for
/// a list of many episodes, where FindEpisodeFile would look for each.
QSet<QString> DownloadedFileNames(CSettings& settings, const QString& channelFileName, bool searchAll);

/// Looks for the item's file again (classifying it first when its kind is
/// 0) and sets `downloaded`; returns the path found, or empty.
QString RefreshDownloaded(
    CSettings& settings, const QString& channelFileName, FeedItem& item, bool searchAll);

/// The item's picture: 0 without media, else 5 audio or 9 video, plus 1 when
/// downloaded. Classifies the item again when its kind is 0.
int EpisodePicture(FeedItem& item);

/// The title, followed by the announced length's size text in parentheses
/// when the item has media ("Show 12: Intro(12.35 MB)").
QString EpisodeRowText(FeedItem& item);

/// What playing an episode came to.
enum class PlayOutcome {
    Started,
    NoMedia, ///< the item has no media file (picture 0)
    NotFound, ///< no downloaded file: string 21149
    Refused, ///< the file is neither audio nor video (MediaType)
    NoPlayer, ///< no player is set and the desktop has no application for the file: string 30042
    PlayerFailed, ///< no usable player command, or it could not be started
};

/// Finds the item's file on all storages, refreshes `downloaded`, and hands
/// the file to the player of its association.
PlayOutcome PlayEpisode(
    CSettings& settings, const QString& channelFileName, FeedItem& item, QString* foundPath = nullptr);
