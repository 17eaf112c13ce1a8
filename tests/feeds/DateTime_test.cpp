// SPDX-License-Identifier: MIT
#include "feeds/DateTime.h"

#include "helpers/ScopedEnv.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace {

// Every test runs on 23 July 2008, 12:34:56 UTC.
const QDateTime kNow(QDate(2008, 7, 23), QTime(12, 34, 56), QTimeZone::utc());

// Takes an IANA name such as "Asia/Tokyo"; QTimeZone expects the id as a byte array.
QTimeZone Zone(const char* id) { return QTimeZone(QByteArray(id)); }

// Turns a value into text to the second, so tests can compare clock times without floating-point
// tolerance. A value that cannot be split gives a word that matches no expected stamp.
std::string Stamp(const DateTime& value)
{
    int y, mo, d, h, mi, s, dow;
    if (!SplitDateTime(value, y, mo, d, h, mi, s, dow))
        return "unsplittable";
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s).toStdString();
}

} // namespace

// ---- day numbers and arithmetic ----

TEST(DateTimeParts, KnownDaysMatchTheAutomationScale)
{
    // Day 0 is 30 December 1899. Counting on, 1 January 1900 is day 2, 28 February is day 60 and 1
    // March is day 61. The fraction is the part of the day gone by, so noon adds 0.5.
    EXPECT_DOUBLE_EQ(DateTimeFromParts(1899, 12, 30, 0, 0, 0).days, 0.0);
    EXPECT_DOUBLE_EQ(DateTimeFromParts(1900, 3, 1, 0, 0, 0).days, 61.0);
    EXPECT_DOUBLE_EQ(DateTimeFromParts(2008, 7, 22, 12, 0, 0).days, 39651.5);
    // Year 100 is the earliest accepted; the InvalidParts cases show year 99 refused.
    EXPECT_DOUBLE_EQ(DateTimeFromParts(100, 1, 1, 0, 0, 0).days, -657434.0);
    // The last second of the range must survive the trip through a double without rounding up into
    // year 10000.
    EXPECT_EQ(Stamp(DateTimeFromParts(9999, 12, 31, 23, 59, 59)), "9999-12-31 23:59:59");
}

TEST(DateTimeParts, BeforeDayZeroTheFractionCountsForward)
{
    const DateTime early = DateTimeFromParts(1899, 12, 29, 6, 0, 0);
    // The whole part selects the day and the size of the fraction gives the time: day -1 is 29
    // December, and 0.25 of a day is 06:00, written together as -1.25. Larger negative fractions
    // are therefore later in the day, not earlier.
    EXPECT_DOUBLE_EQ(early.days, -1.25);
    EXPECT_EQ(Stamp(DateTime {-1.25}), "1899-12-29 06:00:00");
    // With a whole part of 0 the sign has no effect: -0.5 is noon on day 0, just as 0.5 is.
    EXPECT_EQ(Stamp(DateTime {-0.5}), "1899-12-30 12:00:00");
}

TEST(DateTimeParts, ArithmeticCrossesDayZeroOnTheContinuousScale)
{
    const DateTime early {-1.25};
    // Adding straight to the stored number would give -0.75, which is the wrong day. The value is
    // first made continuous, -1 + 0.25 = -0.75; adding 0.5 gives -0.25, which lies in day -1 at
    // 0.75 of the day and is stored as -1.75.
    EXPECT_DOUBLE_EQ(early.Plus(0.5).days, -1.75);
    EXPECT_EQ(Stamp(early.Plus(0.5)), "1899-12-29 18:00:00");
    EXPECT_DOUBLE_EQ(early.Plus(1.0).days, 0.25);
    // Going back over day zero needs the same conversion: -0.25 on the continuous scale is 18:00
    // on day -1, so -1.75.
    EXPECT_DOUBLE_EQ(DateTime {0.0}.Plus(-0.25).days, -1.75);
    EXPECT_DOUBLE_EQ(DateTime {-2.5}.Plus(-1.0).days, -3.5);
    EXPECT_DOUBLE_EQ(DateTime {39651.5}.Plus(-0.25).days, 39651.25);
    // Arithmetic on an invalid value must not make it look valid.
    EXPECT_EQ(DateTime::Invalid().Plus(1.0).status, DateTimeStatus::Invalid);
}

TEST(DateTimeParts, SixteenBitFieldsWrapBeforeTheCheck)
{
    // 2008 + 65536 cut to 16 bits is 2008 again, so the range check sees an ordinary year. The
    // next line shows the same for month and hour.
    EXPECT_DOUBLE_EQ(DateTimeFromParts(2008 + 65536, 7, 22, 12, 0, 0).days, 39651.5);
    EXPECT_DOUBLE_EQ(DateTimeFromParts(2008, 7 + 65536, 22, 12 + 65536, 0, 0).days, 39651.5);
}

struct Parts {
    int y, mo, d, h, mi, s;
};

class InvalidParts : public ::testing::TestWithParam<Parts> { };

TEST_P(InvalidParts, AreInvalid)
{
    const Parts p = GetParam();
    EXPECT_EQ(DateTimeFromParts(p.y, p.mo, p.d, p.h, p.mi, p.s).status, DateTimeStatus::Invalid);
}

// Covers values just outside each field's range and days that the month does not have. 1900 is no
// leap year, being divisible by 100 but not by 400. Hour 24 and second 60 are refused rather than
// carried over. Years 99 and 8 are taken literally, not as two-digit years, and so fall below the
// minimum of 100.
INSTANTIATE_TEST_SUITE_P(DateTimeParts, InvalidParts,
    ::testing::Values(Parts {2008, 13, 1, 0, 0, 0}, Parts {2008, 0, 1, 0, 0, 0}, Parts {2008, 2, 30, 0, 0, 0},
        Parts {2007, 2, 29, 0, 0, 0}, Parts {1900, 2, 29, 0, 0, 0}, Parts {2008, 7, 0, 0, 0, 0},
        Parts {2008, 4, 31, 0, 0, 0}, Parts {2008, 7, 22, 24, 0, 0}, Parts {2008, 7, 22, 10, 60, 0},
        Parts {2008, 7, 22, 10, 0, 60}, Parts {99, 12, 31, 0, 0, 0}, Parts {8, 7, 22, 10, 0, 0},
        Parts {10000, 1, 1, 0, 0, 0}, Parts {-1, 1, 1, 0, 0, 0}, Parts {2008, -1, 1, 0, 0, 0}));

TEST(DateTimeParts, LeapDayOfALeapYearIsValid)
{
    EXPECT_TRUE(DateTimeFromParts(2008, 2, 29, 0, 0, 0).IsValid());
    // 2000 is divisible by 400 and so keeps its leap day, unlike 1900 among the invalid cases.
    EXPECT_TRUE(DateTimeFromParts(2000, 2, 29, 0, 0, 0).IsValid());
}

TEST(DateTimeParts, SplitGivesTheWeekdayAndRefusesWhatItCannotShow)
{
    // Starting the weekday at -1 ensures that a call which fails to set it cannot pass by luck.
    int y, mo, d, h, mi, s, dow = -1;
    ASSERT_TRUE(SplitDateTime(DateTimeFromParts(2008, 7, 22, 10, 0, 0), y, mo, d, h, mi, s, dow));
    EXPECT_EQ(dow, 2); // Tuesday
    ASSERT_TRUE(SplitDateTime(DateTime {0.0}, y, mo, d, h, mi, s, dow));
    EXPECT_EQ(dow, 6); // Saturday
    // 3e6 lies after 31 December 9999 and -7e5 before day -657434, the first day of year 100.
    EXPECT_FALSE(SplitDateTime(DateTime {3e6}, y, mo, d, h, mi, s, dow));
    EXPECT_FALSE(SplitDateTime(DateTime {-7e5}, y, mo, d, h, mi, s, dow));
    EXPECT_FALSE(SplitDateTime(DateTime::Invalid(), y, mo, d, h, mi, s, dow));
    // NaN compares false with every bound, so a check that merely asks whether the value is too
    // small or too large would let it through.
    EXPECT_FALSE(SplitDateTime(DateTime {std::nan("")}, y, mo, d, h, mi, s, dow));
}

// ---- parsing ----

struct DateCase {
    const char* name;
    const char* text;
    // IANA name of the zone the device clock is set to.
    const char* zone;
    const char* expected; ///< local clock; "none" for no date
    // Selects ParseIsoDateText instead of ParseDateText.
    bool iso = false;
    // Decides whether an ambiguous numeric date is read month first or day first.
    const char* locale = "en_US";
};

// Used by GoogleTest in failure messages; it must stay in the same namespace as DateCase to be
// found.
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.text << " in " << c.zone; }

class DateTexts : public ::testing::TestWithParam<DateCase> { };

TEST_P(DateTexts, ReadOnTheDeviceClock)
{
    const DateCase& c = GetParam();
    // Has to be in place before parsing, as the zone and locale it sets decide the result, and it
    // stays in force for FormatEpisodeDate below.
    ScopedClock clock(kNow, Zone(c.zone), QLocale(QString::fromLatin1(c.locale)));
    // ParseIsoDateText writes into an existing value and may leave it alone, so the starting value
    // must be a known one.
    DateTime value = DateTime::Null();
    if (c.iso)
        ParseIsoDateText(QString::fromUtf8(c.text), value);
    else
        value = ParseDateText(QString::fromUtf8(c.text));
    // A text that cannot be read is no date at all.
    if (std::string(c.expected) == "none") {
        // Unreadable text gives Null, not Invalid: Null formats as an empty string, whereas
        // Invalid would put an error text in front of the user.
        EXPECT_EQ(value.status, DateTimeStatus::Null);
        EXPECT_EQ(FormatEpisodeDate(value), QString());
        return;
    }
    EXPECT_EQ(value.status, DateTimeStatus::Valid);
    EXPECT_EQ(Stamp(value), c.expected);
}

// An offset is taken off to reach UTC, then the device zone is added: 10:00 -0500 is 15:00 UTC and
// midnight of the next day in Tokyo. New York gets -4 hours in July but -5 in January. A date
// without a time counts as midnight UTC, hence 09:00 in Tokyo. PM ahead of the time adds 12
// without exception, so PM 12:00 becomes hour 24 and is refused, while PM after the time turns
// 10:15 into 22:15.
INSTANTIATE_TEST_SUITE_P(RfcDates, DateTexts,
    ::testing::Values(
        DateCase {"GmtOnUtcDevice", "Tue, 22 Jul 2008 10:00:00 GMT", "UTC", "2008-07-22 10:00:00"},
        DateCase {"GmtInTokyo", "Tue, 22 Jul 2008 10:00:00 GMT", "Asia/Tokyo", "2008-07-22 19:00:00"},
        DateCase {
            "GmtInNewYorkSummer", "Tue, 22 Jul 2008 10:00:00 GMT", "America/New_York", "2008-07-22 06:00:00"},
        DateCase {
            "GmtInNewYorkWinter", "Tue, 22 Jan 2008 10:00:00 GMT", "America/New_York", "2008-01-22 05:00:00"},
        DateCase {"PlusOffset", "22 Jul 2008 10:00:00 +0900", "UTC", "2008-07-22 01:00:00"},
        DateCase {"MinusOffset", "22 Jul 2008 10:00:00 -0500", "UTC", "2008-07-22 15:00:00"},
        DateCase {"MinusOffsetInTokyoCrossesMidnight", "22 Jul 2008 10:00:00 -0500", "Asia/Tokyo",
            "2008-07-23 00:00:00"},
        DateCase {"OffsetWithColon", "Tue, 22 Jul 2008 10:00:00 +05:30", "UTC", "2008-07-22 04:30:00"},
        DateCase {"PacificStandard", "Thu, 28 Jan 2016 10:06:52 PST", "UTC", "2016-01-28 18:06:52"},
        DateCase {"EasternStandard", "Tue, 22 Jul 2008 10:00:00 EST", "UTC", "2008-07-22 15:00:00"},
        DateCase {"EasternDaylight", "Tue, 22 Jul 2008 10:00:00 edt", "UTC", "2008-07-22 14:00:00"},
        DateCase {"CentralDaylight", "Tue, 22 Jul 2008 10:00:00 CDT", "UTC", "2008-07-22 15:00:00"},
        DateCase {"MountainStandard", "Tue, 22 Jul 2008 10:00:00 MST", "UTC", "2008-07-22 17:00:00"},
        DateCase {"BritishSummer", "Tue, 22 Jul 2008 10:00:00 BST", "UTC", "2008-07-22 09:00:00"},
        DateCase {"CentralEuropeanSummer", "Tue, 22 Jul 2008 10:00:00 CEST", "UTC", "2008-07-22 08:00:00"},
        DateCase {"Ut", "Tue, 22 Jul 2008 10:00:00 UT", "UTC", "2008-07-22 10:00:00"},
        // Military letters with the signs of RFC 822.
        DateCase {"MilitaryZulu", "Tue, 22 Jul 2008 10:00:00 Z", "UTC", "2008-07-22 10:00:00"},
        DateCase {"MilitaryAlpha", "Tue, 22 Jul 2008 10:00:00 A", "UTC", "2008-07-22 11:00:00"},
        DateCase {"MilitaryNovember", "Tue, 22 Jul 2008 10:00:00 N", "UTC", "2008-07-22 09:00:00"},
        DateCase {"UnknownZoneNameIsUtc", "Tue, 22 Jul 2008 10:00:00 XYZT", "UTC", "2008-07-22 10:00:00"},
        DateCase {"NoSeconds", "22 Jul 2008 10:00 GMT", "UTC", "2008-07-22 10:00:00"},
        DateCase {"NoSecondsInTokyo", "22 Jul 2008 10:00 GMT", "Asia/Tokyo", "2008-07-22 19:00:00"},
        DateCase {"NoSecondsWithOffset", "22 Jul 2008 10:00 +0200", "UTC", "2008-07-22 08:00:00"},
        DateCase {"TwoDigitYear", "Tue, 22 Jul 08 10:00:00 GMT", "UTC", "2008-07-22 10:00:00"},
        DateCase {"TwoDigitYearLastCentury", "Thu, 22 Jul 99 10:00:00 GMT", "UTC", "1999-07-22 10:00:00"},
        DateCase {"Sept", "Mon, 1 Sept 2008 10:00:00 GMT", "UTC", "2008-09-01 10:00:00"},
        DateCase {"NoComma", "Tue 22 Jul 2008 10:00:00 GMT", "UTC", "2008-07-22 10:00:00"},
        DateCase {"DayPeriodAfterTheTime", "22 Jul 2008 10:15 PM GMT", "UTC", "2008-07-22 22:15:00"},
        // The form date(1) prints: the year after the zone.
        DateCase {"DateCommandForm", "Tue Sep 10 09:00:00 UTC 2024", "UTC", "2024-09-10 09:00:00"},
        DateCase {"AsctimeForm", "Tue Sep 10 09:00:00 2024", "UTC", "2024-09-10 09:00:00"},
        DateCase {"FullMonthForCurl", "Tuesday September 10 09:00:00 PDT 2024", "UTC", "2024-09-10 16:00:00"},
        // An ISO 8601 date where an RFC one belongs, as in many pubDates.
        DateCase {"IsoInPubDate", "2007-01-11T16:00:00Z", "UTC", "2007-01-11 16:00:00"},
        DateCase {"IsoInPubDateWithOffset", "2007-01-11T16:30:00-05:00", "UTC", "2007-01-11 21:30:00"},
        DateCase {"FullNames", "Tuesday, 22 July 2008 10:00:00 GMT", "UTC", "2008-07-22 10:00:00"},
        DateCase {"MonthFirst", "Jul 22 2008 10:00:00 GMT", "UTC", "2008-07-22 10:00:00"},
        DateCase {"OneDigitDay", "Wed, 9 Jul 2008 10:00:00 -0400", "UTC", "2008-07-09 14:00:00"},
        DateCase {"HyphenatedDate", "22-Jul-2008 10:00:00 GMT", "UTC", "2008-07-22 10:00:00"},
        DateCase {
            "TrailingCommentIgnored", "Tue, 22 Jul 2008 10:00:00 +0000 (UTC)", "UTC", "2008-07-22 10:00:00"},
        DateCase {"PmAddsTwelveHours", "22 Jul 2008 PM 2:00:00 GMT", "UTC", "2008-07-22 14:00:00"},
        DateCase {"PmTwelveIsHour24", "22 Jul 2008 PM 12:00:00 GMT", "UTC", "none"},
        DateCase {"AmAddsNothing", "22 Jul 2008 AM 9:15:00 GMT", "UTC", "2008-07-22 09:15:00"},
        DateCase {"OtherWordOnTheHour", "22 Jul 2008 noon 9:15:00 GMT", "UTC", "none"},
        DateCase {"NoMonth", "Tue, Foo 22 2008 10:00:00 GMT", "UTC", "none"},
        DateCase {"DateWithoutTime", "22 Jul 2008", "Asia/Tokyo", "2008-07-22 09:00:00"},
        DateCase {"FourCharacters", "2008", "UTC", "none"}, DateCase {"Empty", "", "Asia/Tokyo", "none"},
        DateCase {"Garbage", "not a date at all", "America/New_York", "none"},
        // Blanks around a date do not count towards the table's limit.
        DateCase {"NinetyNineCharacters",
            "Tue, 22 Jul 2008 10:00:00 GMT                                                                   "
            "   ",
            "UTC", "2008-07-22 10:00:00"},
        DateCase {"HundredCharacters",
            "Tue, 22 Jul 2008 10:00:00 GMT                                                                   "
            "    ",
            "UTC", "2008-07-22 10:00:00"},
        DateCase {"HundredCharactersOfText",
            "Tue, 22 Jul 2008 10:00:00 GMT "
            "........................................................................",
            "UTC", "none"}),
    [](const auto& info) { return std::string(info.param.name); });

// The locale sets the order of day and month, so 03/07 is 3 July in en_GB; in en_US, 22/7 is still
// read day first because there is no month 22. A leading four-digit year overrides the locale.
// 13:00 PM is refused. An explicit offset brings the zone shift back: 10:00 +09:00 is 01:00 UTC.
INSTANTIATE_TEST_SUITE_P(NumericDates, DateTexts,
    ::testing::Values(
        // Numeric dates are already on the local clock: no zone shift.
        DateCase {"MonthFirstLocale", "7/22/2008", "Asia/Tokyo", "2008-07-22 00:00:00"},
        DateCase {"MonthFirstLocaleWithTime", "7/22/2008 10:00:00 PM", "Asia/Tokyo", "2008-07-22 22:00:00"},
        DateCase {"TwoDigitYearWindow", "7/22/08 9:05", "UTC", "2008-07-22 09:05:00"},
        DateCase {"DayAboveTwelveSwapsOrder", "22/7/2008", "UTC", "2008-07-22 00:00:00"},
        DateCase {
            "DayFirstLocale", "22/07/2008 10:00", "America/New_York", "2008-07-22 10:00:00", false, "en_GB"},
        DateCase {"DayFirstLocaleAmbiguous", "03/07/2008", "UTC", "2008-07-03 00:00:00", false, "en_GB"},
        DateCase {"DottedDayFirst", "22.07.2008 10:00:30", "UTC", "2008-07-22 10:00:30", false, "de_DE"},
        DateCase {
            "YearFirstInAnyLocale", "2008-07-22 10:00", "Asia/Tokyo", "2008-07-22 10:00:00", false, "en_GB"},
        DateCase {"YearFirstWithSeconds", "2008-07-22 10:00:00", "America/New_York", "2008-07-22 10:00:00"},
        DateCase {"InvalidNumericDate", "2008-02-30", "UTC", "none"},
        DateCase {"PmWithHour13", "7/22/2008 13:00 PM", "UTC", "none"},
        DateCase {"OffsetGoesToTheTable", "2008-07-22 10:00 +09:00", "UTC", "2008-07-22 01:00:00"}),
    [](const auto& info) { return std::string(info.param.name); });

// A time with a zone is moved to the device clock, so 10:00-05:00 is 15:00 UTC and 11:00 in New
// York in summer. A time without one is kept as written. Offsets need not be whole hours:
// 10:00+0930 gives 00:30 UTC. Text in the RFC form is still accepted here, and three unreadable
// characters give no date, whereas shorter text leaves the old value in place.
INSTANTIATE_TEST_SUITE_P(IsoDates, DateTexts,
    ::testing::Values(
        // "Z" is UTC, the same instant as "+00:00" and "GMT".
        DateCase {"UtcSuffixInTokyo", "2008-07-22T10:00Z", "Asia/Tokyo", "2008-07-22 19:00:00", true},
        DateCase {
            "UtcSuffixInNewYork", "2008-07-22T10:00:00Z", "America/New_York", "2008-07-22 06:00:00", true},
        DateCase {"ZeroOffsetInNewYork", "2008-07-22T10:00:00+00:00", "America/New_York",
            "2008-07-22 06:00:00", true},
        DateCase {"LowerCaseUtcSuffix", "2008-07-22T10:00:00z", "Asia/Tokyo", "2008-07-22 19:00:00", true},
        DateCase {"UtcSuffixWithFraction", "2008-07-22T10:00:00.250Z", "UTC", "2008-07-22 10:00:00", true},
        DateCase {"UtcSuffixWithFractionInTokyo", "2008-07-22T10:00:00.250Z", "Asia/Tokyo",
            "2008-07-22 19:00:00", true},
        DateCase {
            "NoZoneStaysAsWritten", "2008-07-22T10:00:00", "America/New_York", "2008-07-22 10:00:00", true},
        DateCase {"PlusOffset", "2008-07-22T10:00+09:00", "UTC", "2008-07-22 01:00:00", true},
        DateCase {"PlusOffsetInTokyo", "2008-07-22T10:00+09:00", "Asia/Tokyo", "2008-07-22 10:00:00", true},
        DateCase {"MinusOffset", "2008-07-22T10:00-05:00", "UTC", "2008-07-22 15:00:00", true},
        DateCase {"MinusOffsetInNewYork", "2008-07-22T10:00-05:00", "America/New_York", "2008-07-22 11:00:00",
            true},
        DateCase {"SecondsAndOffset", "2008-07-22T10:00:30+09:00", "UTC", "2008-07-22 01:00:30", true},
        DateCase {
            "FractionAndMinusOffset", "2008-07-22T10:00:00.000-05:00", "UTC", "2008-07-22 15:00:00", true},
        DateCase {"CompactOffset", "2008-07-22T10:00+0930", "UTC", "2008-07-22 00:30:00", true},
        DateCase {"SecondsAndZoneName", "2008-07-22T10:00:00 GMT", "Asia/Tokyo", "2008-07-22 19:00:00", true},
        DateCase {"DateOnly", "2008-07-22", "UTC", "2008-07-22 00:00:00", true},
        DateCase {
            "RfcTextStillReads", "Tue, 22 Jul 2008 10:00:00 GMT", "Asia/Tokyo", "2008-07-22 19:00:00", true},
        DateCase {"ThreeCharacters", "abc", "Asia/Tokyo", "none", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsoDateText, TwoCharactersOrFewerLeaveTheValueAlone)
{
    ScopedClock clock(kNow, Zone("UTC"), QLocale(QStringLiteral("en_US")));
    // A real date, unlike the Null used in the table above, makes it visible whether the call
    // overwrote anything.
    DateTime value = DateTimeFromParts(2001, 2, 3, 4, 5, 6);
    const double before = value.days;
    // Lengths 0, 1 and 2, right up to the limit; the three-character case in IsoDates is the first
    // to reset the value.
    for (const char* text : {"", "T", "08"}) {
        ParseIsoDateText(QString::fromLatin1(text), value);
        EXPECT_DOUBLE_EQ(value.days, before) << text;
        EXPECT_TRUE(value.IsValid());
    }
}

TEST(RfcDate, FailureLeavesTheValueAlone)
{
    DateTime value = DateTimeFromParts(2001, 2, 3, 4, 5, 6);
    const double before = value.days;
    // ParseDateText does read this form, as DateCommandForm shows, so that support lies outside
    // ParseRfcDate. A caller can try another form after a false return because its value is
    // untouched.
    EXPECT_FALSE(ParseRfcDate(QStringLiteral("Tue Sep 10 09:00:00 UTC 2024"), value));
    EXPECT_FALSE(ParseRfcDate(QStringLiteral("22 Jul"), value));
    EXPECT_FALSE(ParseRfcDate(QStringLiteral("1 Ja"), value));
    EXPECT_DOUBLE_EQ(value.days, before);
}

TEST(RfcDate, SuccessGivesTheUtcInstantWhateverTheZone)
{
    ScopedClock clock(kNow, Zone("Asia/Tokyo"), QLocale(QStringLiteral("en_US")));
    // Starting from Invalid shows that success sets the status as well as the day number.
    DateTime value = DateTime::Invalid();
    ASSERT_TRUE(ParseRfcDate(QStringLiteral("Tue, 22 Jul 2008 10:00:00 +0900"), value));
    EXPECT_EQ(value.status, DateTimeStatus::Valid);
    // 10:00 at +0900 is 01:00 UTC. The Tokyo clock must not move it back to 10:00: unlike
    // ParseDateText, this function leaves the shift to local time to its caller.
    EXPECT_EQ(Stamp(value), "2008-07-22 01:00:00");
}

TEST(DateText, NowFollowsDaylightTime)
{
    // 23 January, 12:34:56 UTC is 07:34:56 in New York (standard time).
    ScopedClock clock(QDateTime(QDate(2008, 1, 23), QTime(12, 34, 56), QTimeZone::utc()),
        Zone("America/New_York"), QLocale(QStringLiteral("en_US")));
    // The offset must be the one for the clock's date: -5 hours in January, where the summer
    // offset of -4 would give 08:34:56.
    EXPECT_EQ(Stamp(LocalNowDateTime()), "2008-01-23 07:34:56");
    EXPECT_EQ(Stamp(UtcNowDateTime()), "2008-01-23 12:34:56");
}

// ---- formatting ----

TEST(FormatDateTime, WritesTheOpmlStamp)
{
    // GMT is plain text in the pattern and no zone conversion takes place, so the caller has to
    // pass a value that is already in UTC.
    EXPECT_EQ(FormatDateTime(DateTimeFromParts(2008, 7, 22, 10, 5, 9), "%a, %d %b %Y %H:%M:%S GMT"),
        QStringLiteral("Tue, 22 Jul 2008 10:05:09 GMT"));
    EXPECT_EQ(FormatDateTime(DateTimeFromParts(2009, 1, 4, 0, 0, 0), "%a, %d %b %Y %H:%M:%S GMT"),
        QStringLiteral("Sun, 04 Jan 2009 00:00:00 GMT"));
}

TEST(FormatDateTime, SupportsTheOtherConversions)
{
    const DateTime evening = DateTimeFromParts(2008, 12, 31, 22, 7, 0);
    // 31 December is day 366 because 2008 is a leap year, and 22:00 is 10 on the twelve-hour
    // clock.
    EXPECT_EQ(FormatDateTime(evening, "%A %B %j %I %p %y %m %% %d/%m/%y"),
        QStringLiteral("Wednesday December 366 10 PM 08 12 % 31/12/08"));
    const DateTime midnight = DateTimeFromParts(2009, 2, 1, 0, 30, 0);
    // Hour 0 is written as 12 AM. The day of the year is padded to three digits: 31 days of
    // January plus 1 is 032.
    EXPECT_EQ(FormatDateTime(midnight, "%I:%M %p %j"), QStringLiteral("12:30 AM 032"));
    EXPECT_EQ(
        FormatDateTime(DateTimeFromParts(1999, 3, 1, 12, 0, 0), "%I %p %y"), QStringLiteral("12 PM 99"));
    // The fraction before day zero is read forward here too, giving 06:00 rather than 18:00 the
    // day before.
    EXPECT_EQ(FormatDateTime(DateTime {-1.25}, "%d/%m/%Y %H:%M"), QStringLiteral("29/12/1899 06:00"));
    // An unknown conversion and a lone % at the end are copied as they stand, and text outside
    // ASCII in the pattern comes through intact.
    EXPECT_EQ(FormatDateTime(evening, "é %q %"), QStringLiteral("é %q %"));
}

TEST(FormatDateTime, NullIsEmptyAndInvalidSaysSo)
{
    EXPECT_EQ(FormatDateTime(DateTime::Null(), "%Y"), QString());
    EXPECT_EQ(FormatDateTime(DateTime::Invalid(), "%Y"), QStringLiteral("Invalid DateTime"));
    // The status is valid but the day lies far beyond year 9999, so the range has to be checked
    // when formatting as well.
    EXPECT_EQ(FormatDateTime(DateTime {1e7}, "%Y"), QStringLiteral("Invalid DateTime"));
}

TEST(FormatLocaleDateTime, UsesTheLocaleShortDateAndTime)
{
    const DateTime morning = DateTimeFromParts(2008, 7, 22, 9, 5, 7);
    const DateTime dateOnly = DateTimeFromParts(2008, 7, 22, 0, 0, 0);
    {
        // Each clock lives in its own block, so the first is gone before the next locale is set.
        ScopedClock clock(kNow, Zone("UTC"), QLocale(QStringLiteral("en_US")));
        EXPECT_EQ(FormatLocaleDateTime(morning), QStringLiteral("7/22/08 9:05:07 AM"));
        // A time of exactly midnight is taken to mean that there is a date alone, and the time is
        // left out.
        EXPECT_EQ(FormatLocaleDateTime(dateOnly), QStringLiteral("7/22/08"));
    }
    {
        ScopedClock clock(kNow, Zone("UTC"), QLocale(QStringLiteral("de_DE")));
        EXPECT_EQ(FormatLocaleDateTime(morning), QStringLiteral("22.07.08 09:05:07"));
    }
    // These results do not depend on the locale, so no clock is set for them.
    EXPECT_EQ(FormatLocaleDateTime(DateTime::Null()), QString());
    EXPECT_EQ(FormatLocaleDateTime(DateTime::Invalid()), QStringLiteral("Invalid DateTime"));
    EXPECT_EQ(FormatLocaleDateTime(DateTime {-1e6}), QStringLiteral("Invalid DateTime"));
}

TEST(FormatEpisodeDate, IsEmptyForAnItemThatNeverGotADate)
{
    ScopedClock clock(kNow, Zone("UTC"), QLocale(QStringLiteral("en_US")));
    // A default value would otherwise show as a date in 1899. Values on day 0 with a time, and
    // those before it, count as undated too.
    EXPECT_EQ(FormatEpisodeDate(DateTime {}), QString());
    EXPECT_EQ(FormatEpisodeDate(DateTime {0.75}), QString());
    EXPECT_EQ(FormatEpisodeDate(DateTime {-1.25}), QString());
}

TEST(FormatEpisodeDate, ShowsOnlyTheTimeForTodayInHoursAndMinutes)
{
    // The 45 seconds are there to show that they are dropped, not rounded up to 9:31.
    const DateTime earlier = DateTimeFromParts(2008, 7, 23, 9, 30, 45);
    // The C locale's short time format has seconds; the time shown has none.
    const std::pair<QLocale, QString> cases[] = {
        {QLocale(QStringLiteral("en_US")), QStringLiteral("9:30 AM")},
        {QLocale(QStringLiteral("de_DE")), QStringLiteral("09:30")}, {QLocale::c(), QStringLiteral("09:30")}};
    for (const auto& [locale, expected] : cases) {
        // Built afresh on each pass, so one locale's clock ends before the next begins.
        ScopedClock clock(kNow, Zone("UTC"), locale);
        EXPECT_EQ(FormatEpisodeDate(earlier), expected) << locale.name().toStdString();
    }
}

TEST(FormatEpisodeDate, TodayIsTheLocalDate)
{
    // 20:00 UTC on the 23rd is already the 24th in Tokyo.
    ScopedClock clock(QDateTime(QDate(2008, 7, 23), QTime(20, 0), QTimeZone::utc()), Zone("Asia/Tokyo"),
        QLocale(QStringLiteral("en_US")));
    // The clock reads 05:00 on 24 July in Tokyo, so the 23rd is yesterday and gets a date.
    // Comparing with the UTC date would have shown a time instead. The episode's value is taken as
    // local already and is not shifted.
    EXPECT_EQ(FormatEpisodeDate(DateTimeFromParts(2008, 7, 23, 9, 30, 0)), QStringLiteral("23/07/08"));
    EXPECT_EQ(FormatEpisodeDate(DateTimeFromParts(2008, 7, 24, 1, 15, 0)), QStringLiteral("1:15 AM"));
}

TEST(FormatEpisodeDate, ShowsTheShortDateOnOtherDays)
{
    ScopedClock clock(kNow, Zone("UTC"), QLocale(QStringLiteral("en_US")));
    // Day comes first even under en_US: unlike FormatLocaleDateTime, the short date here does not
    // follow the locale.
    EXPECT_EQ(FormatEpisodeDate(DateTimeFromParts(2008, 3, 1, 9, 30, 0)), QStringLiteral("01/03/08"));
    // Same day and month as the clock but a year earlier, so the test for today must include the
    // year.
    EXPECT_EQ(FormatEpisodeDate(DateTimeFromParts(2007, 7, 23, 9, 30, 0)), QStringLiteral("23/07/07"));
}
