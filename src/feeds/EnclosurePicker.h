// SPDX-License-Identifier: MIT
// Which of an item's media links becomes its one enclosure.
#pragma once

#include "feeds/Feed.h"

#include <optional>

/// Gathers the enclosures an item offers, in document order, and picks one:
/// the first audio or video enclosure, else the first audio or video Media
/// RSS content, else the first enclosure, else the first content. Offers
/// without a URL are not counted.
class EnclosurePicker {
public:
    enum class Source {
        Enclosure, ///< an RSS enclosure or an Atom link with rel="enclosure"
        MediaContent, ///< a media:content element, also one inside media:group
    };

    /// isMedia says the offer is audio or video whatever its type and URL
    /// say (media:content's medium attribute).
    void Offer(const Enclosure& enclosure, Source source, bool isMedia = false);

    /// The chosen enclosure; empty when nothing was offered.
    Enclosure Pick() const;

    /// By MIME type, and for types that say nothing (none, octet-stream) by
    /// the extension of the URL's path.
    static bool IsAudioOrVideo(const Enclosure& enclosure);

private:
    struct Choice {
        std::optional<Enclosure> first;
        std::optional<Enclosure> firstMedia;
    };
    Choice m_enclosures;
    Choice m_mediaContent;
};
