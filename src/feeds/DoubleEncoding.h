// SPDX-License-Identifier: MIT
// Text that was UTF-8, read as windows-1252 and written out as UTF-8 again
// ("â€¦" for "…"), as some publishing tools do to every field they touch.
#pragma once

#include <QString>

#include <cstddef>

/// Cheap test on a value's UTF-8 bytes: false when RepairDoubleEncoding can
/// find nothing to mend (no "à" to "ô", the lead of a three- or four-byte
/// character read as windows-1252).
bool MayBeDoubleEncoded(const char* utf8, size_t size);

/// Undoes one round of double encoding in place, and only when the text is
/// plainly that: every character has a windows-1252 byte, those bytes are
/// valid UTF-8, and they hold at least one character of three or four bytes.
/// Two-byte characters alone ("Ã©") are left, since such pairs are also
/// real text. True when the text changed.
bool RepairDoubleEncoding(QString& text);
