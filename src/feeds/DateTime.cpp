// SPDX-License-Identifier: MIT
// Day-number arithmetic, the date-text parsers and the output formats.
#include "feeds/DateTime.h"

#include "platform/Clock.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <curl/curl.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// 30 December 1899 counted from 1 January 1970.
constexpr std::int64_t kEpochShift = -25569;
constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;

struct Fields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int dayOfWeek = 0; ///< 0 = Sunday
};

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Proleptic Gregorian calendar, days since 1 January 1970.
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d)
{
    z += 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// Before day 0 the stored fraction counts forward while the whole part counts
// back, so arithmetic has to happen on a scale without that fold.
double ToContinuous(double days)
{
    if (days >= 0)
        return days;
    const double whole = std::ceil(days);
    return whole - (days - whole);
}

double FromContinuous(double continuous)
{
    if (continuous >= 0)
        return continuous;
    const double whole = std::floor(continuous);
    return whole + (whole - continuous);
}

bool Split(double days, Fields& f)
{
    // The representable range: 1 January 100 up to the end of 31 December 9999.
    if (!std::isfinite(days) || days <= -657435.0 || days >= 2958466.0)
        return false;
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    const std::int64_t total = std::int64_t(whole) * kSecondsPerDay + std::llround(fraction * kSecondsPerDay);
    const std::int64_t dayNumber = FloorDiv(total, kSecondsPerDay);
    const std::int64_t secondOfDay = total - dayNumber * kSecondsPerDay;
    std::int64_t year = 0;
    CivilFromDays(dayNumber + kEpochShift, year, f.month, f.day);
    if (year < kMinYear || year > kMaxYear)
        return false;
    f.year = int(year);
    f.hour = int(secondOfDay / 3600);
    f.minute = int(secondOfDay / 60 % 60);
    f.second = int(secondOfDay % 60);
    // Day 0 was a Saturday.
    f.dayOfWeek = int(((dayNumber % 7) + 7 + 6) % 7);
    return true;
}

DateTime FromQDateTime(const QDateTime& when)
{
    const QDate date = when.date();
    const QTime time = when.time();
    return DateTimeFromParts(
        date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
}

// ---- the general parser: numeric dates in the locale's order ----

enum class Order { MDY, DMY, YMD };

Order LocaleOrder(const QLocale& locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    int d = -1, m = -1, y = -1;
    bool quoted = false;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == u'd' && d < 0)
            d = i;
        else if (c == u'M' && m < 0)
            m = i;
        else if (c == u'y' && y < 0)
            y = i;
    }
    if (y >= 0 && (d < 0 || y < d) && (m < 0 || y < m))
        return Order::YMD;
    if (d >= 0 && m >= 0 && d < m)
        return Order::DMY;
    return Order::MDY;
}

int YearOfField(const QString& digits)
{
    const int value = digits.toInt();
    if (digits.size() > 2)
        return value;
    // Two-digit years fall in a window around now, as the handheld reads them.
    return value < 30 ? 2000 + value : 1900 + value;
}

bool IsDayPeriodMarker(const QString& word, const QLocale& locale, bool& pm)
{
    if (word.compare(u"AM", Qt::CaseInsensitive) == 0
        || word.compare(locale.amText(), Qt::CaseInsensitive) == 0) {
        pm = false;
        return true;
    }
    if (word.compare(u"PM", Qt::CaseInsensitive) == 0
        || word.compare(locale.pmText(), Qt::CaseInsensitive) == 0) {
        pm = true;
        return true;
    }
    return false;
}

/// Numeric dates with an optional time of day; anything carrying a month
/// name or a zone (name or offset) is left to the RFC table.
bool ParseGeneral(const QString& text, DateTime& out)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([0-9]{1,4})([/.\-])\s*([0-9]{1,4})\2\s*([0-9]{1,4})\.?)"
                       R"((?:\s+([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2})(?:[.,][0-9]+)?)?)?\s*(.*)$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    const QLocale locale = platform::Clock::Locale();
    const bool hasTime = match.capturedLength(5) > 0;
    const QString rest = match.captured(8);
    bool pm = false;
    const bool hasMarker = !rest.isEmpty();
    if (hasMarker && (!hasTime || !IsDayPeriodMarker(rest, locale, pm)))
        return false;

    int hour = hasTime ? match.captured(5).toInt() : 0;
    const int minute = hasTime ? match.captured(6).toInt() : 0;
    const int second = match.capturedLength(7) > 0 ? match.captured(7).toInt() : 0;
    if (hasMarker) {
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + (pm ? 12 : 0);
    }

    const QString a = match.captured(1), b = match.captured(3), c = match.captured(4);
    Order order = LocaleOrder(locale);
    if (a.size() > 2)
        order = Order::YMD;
    int year = 0, month = 0, day = 0;
    switch (order) {
    case Order::YMD:
        year = YearOfField(a), month = b.toInt(), day = c.toInt();
        break;
    case Order::DMY:
        day = a.toInt(), month = b.toInt(), year = YearOfField(c);
        break;
    case Order::MDY:
        month = a.toInt(), day = b.toInt(), year = YearOfField(c);
        break;
    }
    DateTime value = DateTimeFromParts(year, month, day, hour, minute, second);
    // A day and month in the other order are still read when only that order
    // names a real date (22/07/2008 on a month-first device).
    if (!value.IsValid())
        value = DateTimeFromParts(year, day, month, hour, minute, second);
    if (!value.IsValid())
        return false;
    out = value;
    return true;
}

// ---- the RFC 822 position table ----

struct Token {
    QStringView text; ///< a part of the text being parsed, which outlives its tokens
    bool word = false;
    bool minusBefore = false; ///< a hyphen directly in front of it
    bool colonAfter = false; ///< a colon directly behind it: the hour of a time
};

std::vector<Token> Tokenize(const QString& text)
{
    std::vector<Token> tokens;
    bool lastWasHyphen = false;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isSpace() || c == u',' || c == u':' || c == u'-') {
            lastWasHyphen = c == u'-';
            ++i;
            continue;
        }
        const int start = i;
        while (i < n) {
            const QChar t = text.at(i);
            if (t.isSpace() || t == u',' || t == u':' || t == u'-')
                break;
            ++i;
        }
        Token token;
        token.text = QStringView(text).mid(start, i - start);
        token.word = token.text.at(0).isLetter();
        token.minusBefore = lastWasHyphen;
        token.colonAfter = i < n && text.at(i) == u':';
        tokens.push_back(token);
        lastWasHyphen = false;
    }
    return tokens;
}

// Only the low 16 bits end up in the calendar fields, so wrapping here keeps
// them exact without overflowing on a long run of digits.
std::int64_t LeadingValue(QStringView text)
{
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i)
        value = (value * 10 + (text.at(i).unicode() - u'0')) & 0xFFFFFFFF;
    return negative ? -value : value;
}

int MonthOfWord(QStringView word)
{
    static const char* const names[]
        = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QStringView head = word.left(3);
    for (int i = 0; i < 12; ++i) {
        if (head.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return -1;
}

struct Zone {
    bool minus = false;
    int hours = 0;
    int minutes = 0;
};

/// The offset of a zone name feeds write; unknown names count as UTC.
/// Military letters keep the signs of RFC 822 (A is UTC-1, N is UTC+1), as
/// other readers of these dates do.
Zone ZoneOfName(QStringView word)
{
    static constexpr struct {
        const char* name;
        int minutesEast;
    } kNames[] = {{"UT", 0}, {"UTC", 0}, {"GMT", 0}, {"Z", 0}, {"WET", 0}, {"EST", -300}, {"EDT", -240},
        {"CST", -360}, {"CDT", -300}, {"MST", -420}, {"MDT", -360}, {"PST", -480}, {"PDT", -420},
        {"AST", -240}, {"ADT", -180}, {"AKST", -540}, {"AKDT", -480}, {"HST", -600}, {"BST", 60}, {"CET", 60},
        {"CEST", 120}, {"MET", 60}, {"MEST", 120}, {"MEZ", 60}, {"MESZ", 120}, {"WEST", 60}, {"EET", 120},
        {"EEST", 180}, {"MSK", 180}, {"JST", 540}, {"KST", 540}, {"AWST", 480}, {"ACST", 570}, {"ACDT", 630},
        {"AEST", 600}, {"AEDT", 660}, {"NZST", 720}, {"NZDT", 780}};
    int east = 0;
    bool known = false;
    for (const auto& entry : kNames) {
        if (word.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            east = entry.minutesEast;
            known = true;
            break;
        }
    }
    if (!known && word.size() == 1 && word.at(0).isLetter() && word.at(0).unicode() < 128) {
        const char letter = char(word.at(0).toUpper().unicode());
        if (letter >= 'A' && letter <= 'I')
            east = -60 * (letter - 'A' + 1);
        else if (letter >= 'K' && letter <= 'M')
            east = -60 * (letter - 'K' + 10);
        else if (letter >= 'N' && letter <= 'Y')
            east = 60 * (letter - 'N' + 1);
    }
    Zone zone;
    // An offset east of UTC is a plus sign: the instant is earlier in UTC.
    zone.minus = east < 0;
    zone.hours = std::abs(east) / 60;
    zone.minutes = std::abs(east) % 60;
    return zone;
}

// A day period after the time of day ("10:00 PM").
bool ApplyDayPeriod(const Token& token, std::int64_t& hour)
{
    if (token.text.compare(u"PM", Qt::CaseInsensitive) == 0) {
        if (hour >= 0 && hour < 12)
            hour += 12;
        return true;
    }
    if (token.text.compare(u"AM", Qt::CaseInsensitive) == 0) {
        if (hour == 12)
            hour = 0;
        return true;
    }
    return false;
}

// Two-digit years as RFC 2822 reads them.
std::int64_t FullYear(const Token& token, std::int64_t value)
{
    const QStringView digits = token.text.startsWith(u'+') ? token.text.mid(1) : token.text;
    if (digits.size() <= 2 && value >= 0 && value < 100)
        return value < 50 ? 2000 + value : 1900 + value;
    return value;
}

/// Reads "±hh" or "±hhmm"; true when the token held only the hours, so the
/// minutes may follow as the next number ("+05:30").
bool ReadOffset(const Token& token, Zone& zone)
{
    QString text = token.text.toString();
    if (token.minusBefore)
        text.prepend(u'-');
    int i = 0;
    zone.minus = false;
    if (!text.isEmpty() && (text.at(0) == u'+' || text.at(0) == u'-')) {
        zone.minus = text.at(0) == u'-';
        i = 1;
    }
    const QString digits = text.mid(i);
    zone.hours = int(LeadingValue(digits.left(2)));
    if (digits.size() >= 4) {
        zone.minutes = int(LeadingValue(digits.right(2)));
        return false;
    }
    zone.minutes = 0;
    return true;
}

bool IsSigned(const Token& token)
{
    return token.minusBefore || token.text.startsWith(u'+') || token.text.startsWith(u'-');
}

/// ISO 8601 date and time ("T" or a blank between them), with optional
/// seconds, fraction and zone (Z, an offset or a zone name). utc tells an
/// instant with a zone from a time as written.
bool ParseIsoInstant(const QString& text, DateTime& value, bool& utc)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})[Tt ]\s*([0-9]{1,2}):([0-9]{2}))"
        R"((?::([0-9]{2})(?:[.,][0-9]+)?)?\s*(?:([+-])([0-9]{2}):?([0-9]{2})?|([A-Za-z]{1,5}))?$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    const DateTime parsed
        = DateTimeFromParts(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
            m.captured(4).toInt(), m.captured(5).toInt(), m.capturedLength(6) ? m.captured(6).toInt() : 0);
    if (!parsed.IsValid())
        return false;
    Zone zone;
    utc = true;
    if (m.capturedLength(7)) {
        zone.minus = m.captured(7) == u"-";
        zone.hours = m.captured(8).toInt();
        zone.minutes = m.capturedLength(9) ? m.captured(9).toInt() : 0;
    } else if (m.capturedLength(10)) {
        zone = ZoneOfName(m.captured(10));
    } else {
        utc = false;
    }
    const double span = zone.hours / 24.0 + zone.minutes / 1440.0;
    value = parsed.Plus(zone.minus ? span : -span);
    return true;
}

// Month and weekday words that curl_getdate does not know: a month
// written out or as "Sept", and weekdays in any spelling (it needs none).
QByteArray CurlDateText(const QString& text)
{
    static const char* const months[] = {"january", "february", "march", "april", "may", "june", "july",
        "august", "september", "october", "november", "december"};
    static const char* const days[]
        = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    const auto prefixOf = [](const QString& word, const char* full) {
        return word.size() >= 3 && QLatin1String(full).startsWith(word, Qt::CaseInsensitive);
    };
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        if (!text.at(i).isLetter()) {
            out += text.at(i++);
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text.at(end).isLetter())
            ++end;
        const QString word = text.mid(i, end - i);
        i = end;
        bool weekday = false;
        for (const char* day : days)
            weekday = weekday || prefixOf(word, day);
        if (weekday)
            continue;
        QString replacement = word;
        for (const char* month : months) {
            if (prefixOf(word, month))
                replacement = QLatin1String(month, 3);
        }
        out += replacement;
    }
    return out.toUtf8();
}

/// The forms the position table does not take ("Tue Sep 10 09:00:00 UTC
/// 2024", RFC 850, asctime, and their mixtures), through curl's reader.
bool ParseOtherDate(const QString& text, DateTime& value)
{
    if (text.size() > 99)
        return false;
    const time_t t = curl_getdate(CurlDateText(text).constData(), nullptr);
    if (t == -1)
        return false;
    const DateTime parsed = FromQDateTime(QDateTime::fromSecsSinceEpoch(qint64(t), QTimeZone::utc()));
    if (!parsed.IsValid())
        return false;
    value = parsed;
    return true;
}

DateTime ToLocalClock(const DateTime& utc)
{
    Fields f;
    if (!Split(utc.days, f))
        return DateTime::Invalid();
    const QDateTime instant(
        QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second), QTimeZone::utc());
    return FromQDateTime(instant.toTimeZone(platform::Clock::Zone()));
}

QString TwoDigits(int value) { return QString::asprintf("%02d", value); }

// The locale's short time of day. The C locale's short format has seconds
// ("HH:mm:ss"); a short time shows hours and minutes only.
QString ShortTimeFormat()
{
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    QString format = platform::Clock::Locale().timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return format;
}

// The locale's long time format carries a zone field that a bare time of day
// has no value for.
QString TimeFormatWithSeconds(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        result.append(c);
    }
    return result.simplified();
}

} // namespace

DateTime DateTime::Plus(double span) const
{
    return DateTime {FromContinuous(ToContinuous(days) + span), status};
}

DateTime DateTimeFromParts(int year, int month, int day, int hour, int minute, int second)
{
    const std::uint16_t y = std::uint16_t(year), mo = std::uint16_t(month), d = std::uint16_t(day);
    const std::uint16_t h = std::uint16_t(hour), mi = std::uint16_t(minute), s = std::uint16_t(second);
    if (y < kMinYear || y > kMaxYear)
        return DateTime::Invalid();
    // The conversion carries overflowing fields into the next larger one; the
    // round trip below then rejects anything that was not already in range.
    const std::int64_t monthIndex = std::int64_t(y) * 12 + (std::int64_t(mo) - 1);
    const std::int64_t dayNumber
        = DaysFromCivil(FloorDiv(monthIndex, 12), monthIndex - FloorDiv(monthIndex, 12) * 12 + 1, 1)
        - kEpochShift + (std::int64_t(d) - 1);
    const std::int64_t total
        = dayNumber * kSecondsPerDay + std::int64_t(h) * 3600 + std::int64_t(mi) * 60 + s;
    const DateTime value {FromContinuous(double(total) / kSecondsPerDay), DateTimeStatus::Valid};
    Fields f;
    if (!Split(value.days, f) || f.year != y || f.month != mo || f.day != d || f.hour != h || f.minute != mi
        || f.second != s)
        return DateTime::Invalid();
    return value;
}

bool SplitDateTime(const DateTime& value, int& year, int& month, int& day, int& hour, int& minute,
    int& second, int& dayOfWeek)
{
    Fields f;
    if (!value.IsValid() || !Split(value.days, f))
        return false;
    year = f.year;
    month = f.month;
    day = f.day;
    hour = f.hour;
    minute = f.minute;
    second = f.second;
    dayOfWeek = f.dayOfWeek;
    return true;
}

bool ParseRfcDate(const QString& text, DateTime& value)
{
    if (text.size() > 99 || text.size() < 5)
        return false;
    const std::vector<Token> tokens = Tokenize(text);

    Zone zone;
    int hourAdder = 0;
    bool yearFirst = false;
    bool secondsTaken = false; // year-first texts written with seconds
    bool offsetMinutesDue = false; // an offset written "±hh" whose minutes follow
    std::int64_t year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
    bool haveYear = false, haveMonth = false, haveDay = false;

    int position = 0;
    for (const Token& token : tokens) {
        const std::int64_t number = token.word ? 0 : LeadingValue(token.text);
        switch (position) {
        case 0:
            if (token.word) {
                const int m = MonthOfWord(token.text);
                if (m < 1 || m > 12)
                    continue; // a weekday
                month = m, haveMonth = true;
            } else {
                day = number, haveDay = true;
                if (number > 100) {
                    year = number, haveYear = true;
                    yearFirst = true;
                }
            }
            break;
        case 1:
            if (token.word)
                month = MonthOfWord(token.text), haveMonth = true;
            else if (yearFirst)
                month = number, haveMonth = true;
            else
                day = number, haveDay = true;
            break;
        case 2:
            if (token.word)
                return false;
            if (yearFirst) {
                day = number, haveDay = true;
            } else {
                // "Tue Sep 10 09:00:00 UTC 2024": a time where the year belongs.
                if (token.colonAfter)
                    return false;
                year = FullYear(token, number), haveYear = true;
            }
            break;
        case 3:
            if (token.word) {
                if (token.text.compare(u"PM", Qt::CaseInsensitive) == 0)
                    hourAdder = 12;
                else if (token.text.compare(u"AM", Qt::CaseInsensitive) != 0)
                    return false;
                continue;
            }
            hour = number + hourAdder;
            break;
        case 4:
            if (token.word)
                return false;
            minute = number;
            break;
        case 5:
            if (token.word && ApplyDayPeriod(token, hour))
                continue;
            if (token.word) {
                // A zone name right after the minutes or after the seconds
                // of a year-first text.
                zone = ZoneOfName(token.text);
                if (!secondsTaken)
                    second = 0;
                position = 7;
                continue;
            }
            if (yearFirst) {
                if (!IsSigned(token) && !secondsTaken) {
                    second = number;
                    secondsTaken = true;
                    continue;
                }
                if (!secondsTaken)
                    second = 0;
                ReadOffset(token, zone);
            } else if (IsSigned(token)) {
                // "10:00 +0200": an offset right after the minutes.
                second = 0;
                offsetMinutesDue = ReadOffset(token, zone);
                position = 7;
                continue;
            } else {
                second = number;
            }
            break;
        case 6:
            if (token.word && ApplyDayPeriod(token, hour))
                continue;
            if (token.word) {
                zone = ZoneOfName(token.text);
                break;
            }
            if (yearFirst)
                zone.minutes = int(number);
            else
                offsetMinutesDue = ReadOffset(token, zone);
            break;
        default:
            if (offsetMinutesDue && !token.word && position == 7) {
                zone.minutes = int(number);
                offsetMinutesDue = false;
                continue;
            }
            break;
        }
        ++position;
    }

    if (!haveYear || !haveMonth || !haveDay)
        return false;
    const DateTime parsed = DateTimeFromParts(int(year), int(month), int(day), hour < 0 ? 0 : int(hour),
        minute < 0 ? 0 : int(minute), second < 0 ? 0 : int(second));
    if (!parsed.IsValid())
        return false;
    const double span = zone.hours / 24.0 + zone.minutes / 1440.0;
    value = parsed.Plus(zone.minus ? span : -span);
    value.status = DateTimeStatus::Valid;
    return true;
}

DateTime ParseDateText(const QString& raw)
{
    const QString text = raw.trimmed();
    DateTime value;
    // Both patterns begin with a digit; most feeds write RFC 822 dates,
    // which begin with a weekday, and need not go through them.
    const bool digitFirst = !text.isEmpty() && text.front() >= u'0' && text.front() <= u'9';
    if (digitFirst && ParseGeneral(text, value))
        return value;
    bool utc = false;
    if (digitFirst && ParseIsoInstant(text, value, utc))
        return utc ? ToLocalClock(value) : value;
    // A parsed instant is UTC and is shown on the device's clock, with the
    // zone's offset at that instant.
    if (ParseRfcDate(text, value) || ParseOtherDate(text, value)) {
        const DateTime local = ToLocalClock(value);
        if (local.IsValid())
            return local;
    }
    // A date that cannot be read is no date: "now" would put an old
    // episode at the top and give every unreadable one the same time.
    return DateTime::Null();
}

void ParseIsoDateText(const QString& text, DateTime& value)
{
    if (text.size() <= 2)
        return;
    value = ParseDateText(text);
}

QString FormatDateTime(const DateTime& value, const char* pattern)
{
    static const char* const dayNames[]
        = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const monthNames[] = {"January", "February", "March", "April", "May", "June", "July",
        "August", "September", "October", "November", "December"};
    if (value.status == DateTimeStatus::Null)
        return QString();
    Fields f;
    if (value.status != DateTimeStatus::Valid || !Split(value.days, f))
        return QStringLiteral("Invalid DateTime");

    const QByteArray in(pattern ? pattern : "");
    QString out;
    QByteArray literal; // kept as bytes until a conversion so UTF-8 sequences survive
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in.at(i) != '%' || i + 1 >= in.size()) {
            literal += in.at(i);
            continue;
        }
        out += QString::fromUtf8(literal);
        literal.clear();
        const char conversion = in.at(++i);
        switch (conversion) {
        case 'a':
            out += QLatin1String(dayNames[f.dayOfWeek], 3);
            break;
        case 'A':
            out += QLatin1String(dayNames[f.dayOfWeek]);
            break;
        case 'b':
            out += QLatin1String(monthNames[f.month - 1], 3);
            break;
        case 'B':
            out += QLatin1String(monthNames[f.month - 1]);
            break;
        case 'd':
            out += TwoDigits(f.day);
            break;
        case 'H':
            out += TwoDigits(f.hour);
            break;
        case 'I':
            out += TwoDigits(f.hour % 12 == 0 ? 12 : f.hour % 12);
            break;
        case 'M':
            out += TwoDigits(f.minute);
            break;
        case 'S':
            out += TwoDigits(f.second);
            break;
        case 'p':
            out += f.hour < 12 ? QLatin1String("AM") : QLatin1String("PM");
            break;
        case 'y':
            out += TwoDigits(f.year % 100);
            break;
        case 'Y':
            out += QString::number(f.year);
            break;
        case 'm':
            out += TwoDigits(f.month);
            break;
        case 'j': {
            const std::int64_t first = DaysFromCivil(f.year, 1, 1);
            out += QString::asprintf("%03d", int(DaysFromCivil(f.year, f.month, f.day) - first + 1));
            break;
        }
        case '%':
            out += u'%';
            break;
        default:
            // Conversions this program never writes stay as they were.
            out += u'%';
            out += QChar::fromLatin1(conversion);
            break;
        }
    }
    out += QString::fromUtf8(literal);
    return out;
}

QString FormatLocaleDateTime(const DateTime& value)
{
    if (value.status == DateTimeStatus::Null)
        return QString();
    Fields f;
    if (value.status != DateTimeStatus::Valid || !Split(value.days, f))
        return QStringLiteral("Invalid DateTime");
    const QLocale locale = platform::Clock::Locale();
    QString text = locale.toString(QDate(f.year, f.month, f.day), QLocale::ShortFormat);
    if (f.hour != 0 || f.minute != 0 || f.second != 0)
        text += u' ' + locale.toString(QTime(f.hour, f.minute, f.second), TimeFormatWithSeconds(locale));
    return text;
}

QString FormatEpisodeDate(const DateTime& value)
{
    if (std::trunc(value.days) < 1)
        return QString();
    Fields f;
    if (value.IsValid() && Split(value.days, f)) {
        const QDate today = platform::Clock::LocalNow().date();
        if (QDate(f.year, f.month, f.day) == today)
            return platform::Clock::Locale().toString(QTime(f.hour, f.minute), ShortTimeFormat());
    }
    return FormatDateTime(value, "%d/%m/%y");
}

DateTime UtcNowDateTime() { return FromQDateTime(platform::Clock::UtcNow().toUTC()); }

DateTime LocalNowDateTime() { return FromQDateTime(platform::Clock::LocalNow()); }
