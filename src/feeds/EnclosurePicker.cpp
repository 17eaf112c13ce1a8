// SPDX-License-Identifier: MIT
#include "feeds/EnclosurePicker.h"

#include <QStringView>
#include <QUrl>

#include <array>

namespace {

// The extensions of the audio and video files feeds link to.
constexpr std::array<QStringView, 22> kMediaExtensions {u"mp3", u"m4a", u"m4b", u"aac", u"ogg", u"oga",
    u"opus", u"flac", u"wav", u"wma", u"amr", u"aif", u"aiff", u"mp4", u"m4v", u"mov", u"webm", u"mkv",
    u"avi", u"wmv", u"3gp", u"mpg"};

bool HasMediaExtension(const QString& url)
{
    // Only the path's last segment counts, so "show.mp3?id=1.2" still gives the extension "mp3".
    const QString name = QUrl(url).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QStringView extension = QStringView(name).mid(dot + 1);
    for (const QStringView known : kMediaExtensions) {
        if (extension.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

bool EnclosurePicker::IsAudioOrVideo(const Enclosure& enclosure)
{
    const QString& type = enclosure.type;
    if (type.startsWith(QLatin1String("audio/"), Qt::CaseInsensitive)
        || type.startsWith(QLatin1String("video/"), Qt::CaseInsensitive))
        return true;
    // A specific type such as image/jpeg settles the answer by itself, even when the URL ends in
    // ".mp3"; the extension is consulted only for a blank or octet-stream type.
    const bool typeSaysNothing
        = type.trimmed().isEmpty() || type.endsWith(QLatin1String("/octet-stream"), Qt::CaseInsensitive);
    return typeSaysNothing && HasMediaExtension(enclosure.url);
}

void EnclosurePicker::Offer(const Enclosure& enclosure, Source source, bool isMedia)
{
    if (enclosure.url.isEmpty())
        return;
    // Each source fills its own pair of slots, so the order in which the two kinds arrive does not
    // affect the choice between them.
    Choice& choice = source == Source::Enclosure ? m_enclosures : m_mediaContent;
    if (!choice.first)
        choice.first = enclosure;
    // Independent of the slot above: one offer may fill both, and a later media offer is still
    // kept after an image came first.
    if (!choice.firstMedia && (isMedia || IsAudioOrVideo(enclosure)))
        choice.firstMedia = enclosure;
}

// With an image/jpeg enclosure and a video/mp4 media:content, the first slot is empty and the
// second returns the video.
Enclosure EnclosurePicker::Pick() const
{
    // Audio or video wins over a cover image whichever element carries it.
    for (const std::optional<Enclosure>* pick :
        {&m_enclosures.firstMedia, &m_mediaContent.firstMedia, &m_enclosures.first, &m_mediaContent.first}) {
        if (*pick)
            return **pick;
    }
    return Enclosure();
}
