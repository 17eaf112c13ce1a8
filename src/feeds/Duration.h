// SPDX-License-Identifier: MIT
// An episode's running time as feeds write it (itunes:duration) and as the
// episode list shows it.
#pragma once

#include <QString>

/// Seconds of "H:MM:SS", "MM:SS" or a plain count of seconds (a fraction is
/// dropped); -1 for anything else, an empty text included.
int ParseDurationText(const QString& text);

/// "H:MM:SS" from an hour on, else "M:SS"; empty for a negative value.
QString FormatDuration(int seconds);
