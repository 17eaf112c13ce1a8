// SPDX-License-Identifier: MIT
// What the episode list, its Properties and the command line tell of an
// episode beyond its title: date, running time, show notes, state.
#pragma once

#include "episodes/EpisodeStateStore.h"

#include <QDate>
#include <QString>

struct DateTime;
struct FeedItem;

/// The show notes as plain text: content:encoded when the feed has it, else
/// the description; markup removed (paragraphs and line breaks kept as line
/// breaks), character references decoded, blank runs of lines squeezed.
QString ShowNotesText(const FeedItem& item);

/// Whether the feed gave the episode a date: a valid one after the day
/// that stands for none.
bool HasEpisodeDate(const DateTime& date);

/// A feed date (the local clock) as ISO 8601 UTC ("2024-05-01T09:30:00Z");
/// empty when the feed gave no valid date.
QString IsoUtcDate(const DateTime& date);

/// The row text of the episode list with the date after it (today's time,
/// else the date, as the library rows do) and the running time when known:
/// "Show 12: Intro(12.35 MB)  01/05/24  42:10".
QString EpisodeRowTextWithDetails(FeedItem& item, const QDate& today);

/// A date as the library rows show it: the time for one of today, else
/// "dd/mm/yy"; empty without a date.
QString EpisodeDateText(const DateTime& date, const QDate& today);

/// "new", "played", "downloaded" (neither, but the file is there) or "none".
QString EpisodeStateName(EpisodeState state, bool downloaded);
