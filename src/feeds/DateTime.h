// SPDX-License-Identifier: MIT
// Dates as the feeds, the OPML file and the screens use them: an OLE
// Automation day number with a status, the date-text parsers and the formats.
#pragma once

#include <QString>

enum class DateTimeStatus { Valid = 0, Invalid = 1, Null = 2 };

/// Days since 30 December 1899; the fraction is the time of day. Before day 0
/// the whole part is negative and the fraction still counts forward.
struct DateTime {
    double days = 0.0;
    DateTimeStatus status = DateTimeStatus::Valid;

    bool IsValid() const { return status == DateTimeStatus::Valid; }
    static DateTime Null() { return DateTime {0.0, DateTimeStatus::Null}; }
    static DateTime Invalid() { return DateTime {0.0, DateTimeStatus::Invalid}; }

    /// Adds a span in days on the continuous scale.
    DateTime Plus(double span) const;
};

/// Valid only when the six fields name a real instant (each wraps modulo
/// 65536 first, as the fields of the platform's calendar record do).
DateTime DateTimeFromParts(int year, int month, int day, int hour, int minute, int second);

/// Calendar fields of a valid value; false when it cannot be split.
bool SplitDateTime(const DateTime& value, int& year, int& month, int& day, int& hour, int& minute,
    int& second, int& dayOfWeek);

/// Any date text to a value; never invalid.
DateTime ParseDateText(const QString& text);
/// ISO 8601 texts; two characters or fewer leave the value unchanged.
void ParseIsoDateText(const QString& text, DateTime& value);
/// The RFC 822 position table; false (value unchanged) when the text fails it.
bool ParseRfcDate(const QString& text, DateTime& value);

/// strftime conventions with English names; "" for null, "Invalid DateTime" for invalid.
QString FormatDateTime(const DateTime& value, const char* pattern);
/// The locale's short date and time ("" for null, "Invalid DateTime" for invalid).
QString FormatLocaleDateTime(const DateTime& value);
/// The date of a library file row: empty, today's time, or "%d/%m/%y".
QString FormatEpisodeDate(const DateTime& value);

/// The current UTC clock and local clock as values (through the platform clock).
DateTime UtcNowDateTime();
DateTime LocalNowDateTime();
