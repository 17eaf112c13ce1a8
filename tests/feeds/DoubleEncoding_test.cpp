// SPDX-License-Identifier: MIT
#include "feeds/DoubleEncoding.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct RepairCase {
    const char* name;
    const char* text; ///< UTF-8
    const char* expected; ///< UTF-8
};

void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

QString ReadAsAField(const char* utf8)
{
    QString text = QString::fromUtf8(utf8);
    if (MayBeDoubleEncoded(utf8, std::char_traits<char>::length(utf8)))
        RepairDoubleEncoding(text);
    return text;
}

} // namespace

class DoubleEncodingRepair : public ::testing::TestWithParam<RepairCase> { };
TEST_P(DoubleEncodingRepair, MendsOnlyTextThatWasPlainlyEncodedTwice)
{
    EXPECT_EQ(ReadAsAField(GetParam().text), QString::fromUtf8(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Fields, DoubleEncodingRepair,
    ::testing::Values(
        // U+2026 encoded twice: "â€¦".
        RepairCase {"Ellipsis", "\xc3\xa2\xe2\x82\xac\xc2\xa6", "\xe2\x80\xa6"},
        // The whole field goes back, its two-byte characters with it.
        RepairCase {"MixedWithTwoByte", "caf\xc3\x83\xc2\xa9 \xc3\xa2\xe2\x82\xac\xe2\x80\x9d ok",
            "caf\xc3\xa9 \xe2\x80\x94 ok"},
        // A four-byte character (U+1F600).
        RepairCase {"Emoji", "\xc3\xb0\xc5\xb8\xcb\x9c\xe2\x82\xac", "\xf0\x9f\x98\x80"},
        // "Ã©" alone is real text as often as it is a damaged "é".
        RepairCase {"TwoByteOnlyStays", "Bient\xc3\x83\xc2\xa9t", "Bient\xc3\x83\xc2\xa9t"},
        // French with "à" and "…" is no UTF-8 once turned into bytes.
        RepairCase {"FrenchStays", "voil\xc3\xa0\xe2\x80\xa6 \xc3\xa0 la une",
            "voil\xc3\xa0\xe2\x80\xa6 \xc3\xa0 la une"},
        // A character windows-1252 has no byte for (U+2713) rules it out.
        RepairCase {"NotWindows1252Stays", "\xc3\xa2\xe2\x82\xac\xc2\xa6 \xe2\x9c\x93",
            "\xc3\xa2\xe2\x82\xac\xc2\xa6 \xe2\x9c\x93"},
        // A cut-off sequence ("â€" at the end) is no UTF-8 either.
        RepairCase {"CutOffStays", "ok \xc3\xa2\xe2\x82\xac", "ok \xc3\xa2\xe2\x82\xac"},
        RepairCase {"AsciiStays", "plain text", "plain text"}),
    [](const auto& info) { return std::string(info.param.name); });
