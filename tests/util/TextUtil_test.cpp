// SPDX-License-Identifier: MIT
#include "util/TextUtil.h"

#include <gtest/gtest.h>

// Both members are UTF-8 C strings, turned into QString before comparing. The entity and tag
// suites share this type.
struct TextCase {
    const char* input;
    const char* expected;
};

class DecodeEntitiesCases : public ::testing::TestWithParam<TextCase> { };
TEST_P(DecodeEntitiesCases, DecodeInPassOrder)
{
    EXPECT_EQ(DecodeEntities(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}
// The cases pin the order lt, then amp, then quot. With amp first, &amp;lt; would become &lt; and
// then <. The last case shows &apos; and a numeric reference passing through unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeEntitiesCases,
    ::testing::Values(TextCase {"a &gt; b &lt; c", "a > b < c"}, TextCase {"Tom &amp; Jerry", "Tom & Jerry"},
        TextCase {"a&nbsp;b", "a b"}, // a plain space, not U+00A0
        TextCase {"&quot;x&quot;", "\"x\""}, TextCase {"&amp;lt;", "&lt;"}, // the lt pass ran before
        TextCase {"&amp;quot;", "\""}, // the quot pass runs after
        TextCase {"&amp;amp;", "&amp;"}, // a pass never re-reads itself
        TextCase {"&apos; &#38;", "&apos; &#38;"}));

class StripTagsCases : public ::testing::TestWithParam<TextCase> { };
TEST_P(StripTagsCases, RemoveMarkupByAngleBrackets)
{
    EXPECT_EQ(StripTags(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}
// A < opens a tag only if a > follows: "<>" vanishes, "before <i" stays. Entities are left
// undecoded. <scripts> does not count as a script element, so its text b is kept.
INSTANTIATE_TEST_SUITE_P(Cases, StripTagsCases,
    ::testing::Values(TextCase {"<p>Hello <b>world</b></p>", "Hello world"}, TextCase {"x < y", "x < y"},
        TextCase {"one<b>two", "onetwo"}, TextCase {"before <i", "before <i"},
        TextCase {"a <b>c</b> d <unclosed", "a c d <unclosed"}, TextCase {"a > b", "a > b"},
        TextCase {"&amp;<br/>", "&amp;"}, TextCase {"", ""}, TextCase {"<>", ""},
        // Script and style text is dropped, whatever the case; a lone one takes the rest.
        TextCase {"a<script>var x = 1 < 2;</script>b", "ab"},
        TextCase {"a<STYLE type=\"text/css\">p { color: red }</Style >b", "ab"},
        TextCase {"a<script src=\"x.js\"/>b", "ab"}, TextCase {"a<scripts>b</scripts>", "ab"},
        TextCase {"a<script>never closed", "a"}));

TEST(Summarize, CutsAfterNCharactersOfPlainText)
{
    const QString sixty(60, QLatin1Char('a'));
    const QString summary = Summarize(sixty, 50);
    // 50 characters kept plus three dots make 53.
    EXPECT_EQ(summary.size(), 53);
    EXPECT_TRUE(summary.endsWith(QLatin1String("...")));
    // Tags are removed before the result is returned, and a text of exactly 50 characters is left
    // uncut, without dots.
    EXPECT_EQ(Summarize(QStringLiteral("<b>short</b>"), 50), QStringLiteral("short"));
    EXPECT_EQ(Summarize(QString(50, QLatin1Char('b')), 50), QString(50, QLatin1Char('b')));
}

struct SizeCase {
    std::uint32_t bytes;
    const char* text;
};
class FormatSizeCases : public ::testing::TestWithParam<SizeCase> { };
TEST_P(FormatSizeCases, DecimalUnits)
{
    EXPECT_EQ(FormatSize(GetParam().bytes), QString::fromUtf8(GetParam().text));
}
// KB values drop the fraction, so 999999 gives 999 KB, while MB and GB show two decimals. The unit
// is chosen before rounding: 999999999 becomes 1000.00 MB, not 1.00 GB.
INSTANTIATE_TEST_SUITE_P(Cases, FormatSizeCases,
    ::testing::Values(SizeCase {0, "0B"}, SizeCase {999, "999B"}, SizeCase {1000, "1 KB"},
        SizeCase {999999, "999 KB"}, SizeCase {1000000, "1.00 MB"}, SizeCase {1500000, "1.50 MB"},
        SizeCase {999999999, "1000.00 MB"}, SizeCase {1000000000, "1.00 GB"},
        SizeCase {4294967295u, "4.29 GB"}));

// Sizes of files too large for 32 bits: the same texts, no wrap-around.
TEST(FormatSize, KeepsAllSixtyFourBits)
{
    // 4294967296 is 2^32; cut to 32 bits it would be 0 and read "0B", and with 999 added it would
    // read "999B". 2000.00 GB shows that GB is still used for thousands.
    EXPECT_EQ(FormatSize(std::uint64_t(4294967296ull)), QStringLiteral("4.29 GB"));
    EXPECT_EQ(FormatSize(std::uint64_t(5368709120ull)), QStringLiteral("5.37 GB"));
    EXPECT_EQ(FormatSize(std::uint64_t(4294967296ull + 999)), QStringLiteral("4.29 GB"));
    EXPECT_EQ(FormatSize(std::uint64_t(2000000000000ull)), QStringLiteral("2000.00 GB"));
    for (std::uint32_t bytes : {0u, 999u, 1000u, 999999u, 1500000u, 999999999u, 4294967295u})
        EXPECT_EQ(FormatSize(std::uint64_t(bytes)), FormatSize(bytes));
}

TEST(Utf8, RoundTrip)
{
    // The last character lies beyond U+FFFF, so it takes two units in a QString and four bytes in
    // UTF-8.
    const QString text = QStringLiteral("K\u00f6ln \u6771\u4eac \U0001F3A7");
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    // A null QString equals an empty one, so this pins an empty result, not a null one.
    EXPECT_EQ(FromUtf8(static_cast<const char*>(nullptr)), QString());
}

TEST(FormatText, FillsPlaceholdersInOrder)
{
    // %d and %s alike take the next argument, which is already text.
    EXPECT_EQ(FormatText(QStringLiteral("%d/%d channel(s) updating...\r\n%s"),
                  {QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("Show")}),
        QStringLiteral("2/5 channel(s) updating...\r\nShow"));
    EXPECT_EQ(FormatText(QStringLiteral("Creating %1 failed, 100%%"), {QStringLiteral("x")}),
        QStringLiteral("Creating x failed, 100%"));
    // Inserted text is not scanned again, so the argument "%s" stays as it is. The second
    // placeholder has no argument left and becomes empty.
    EXPECT_EQ(FormatText(QStringLiteral("%s and %s"), {QStringLiteral("%s")}), QStringLiteral("%s and "));
}
