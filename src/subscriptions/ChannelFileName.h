// SPDX-License-Identifier: MIT
// The file and folder name derived from a channel or episode title, and the
// cached feed file it names.
#pragma once

#include <QString>

/// Longest file name taken from a title, in UTF-16 units.
inline constexpr int kChannelFileNameLength = 128;
/// Longest name in UTF-8 bytes, leaving room for an extension within the
/// host's 255 bytes per name.
inline constexpr int kChannelFileNameBytes = 240;
/// The base name of the temporary feed files.
inline constexpr char kTempBaseName[] = "_temp_";

/// The first 128 characters of the title with " * / : < > ? \ | each turned
/// into "_". The result is always one plain name inside its folder: control
/// characters and halves of surrogate pairs become "_" too, and a name made
/// only of dots ("." or "..") has its dots turned into "_". A name longer than
/// 240 bytes in UTF-8 is cut there and ends in "~" and a digest of the title;
/// a name that begins like a temporary feed file ("_temp_", in any case) gets
/// a "~" appended.
QString ChannelFileName(const QString& title);

/// The feed cache folder (XmlPath), a backslash, the base name and ".xml";
/// empty without a folder.
QString FeedCachePath(const QString& cacheFolder, const QString& baseName);

/// The temporary feed file that updates and new subscriptions download into:
/// "_temp_.<process id>[-<slot>].xml", one per process and transfer slot.
QString TempFeedCachePath(const QString& cacheFolder, int slot = 0);
