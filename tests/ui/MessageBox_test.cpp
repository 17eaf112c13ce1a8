// SPDX-License-Identifier: MIT
#include "ScreenProbe.h"

#include "ui/MessageBox.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

QString Repeat(QChar c, int n) { return QString(n, c); }

} // namespace

struct ShortenCase {
    const char* name;
    QString text;
    QString expected;
};

class MessageShortening : public ::testing::TestWithParam<ShortenCase> { };

TEST_P(MessageShortening, CutsInsideTheLastQuotedPart)
{
    EXPECT_EQ(MessageBox::ShortenText(GetParam().text), GetParam().expected);
}

static QString Text250()
{
    // 250 characters, the last quote at index 240.
    QString t;
    for (int i = 0; i < 250; ++i)
        t.append(QChar('a' + i % 26));
    t[10] = '"';
    t[240] = '"';
    return t;
}

static QString Text250Expected()
{
    QString t = Text250();
    t.remove(187, 52); // indices 187..238; index 239 stays
    t.insert(188, QStringLiteral("..."));
    return t;
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageShortening,
    ::testing::Values(
        ShortenCase {"exactly197", Repeat('x', 190) + "\"abcd\"" + "x", Repeat('x', 190) + "\"abcd\"" + "x"},
        ShortenCase {"len198", Repeat('x', 190) + "\"abcdef\"", Repeat('x', 190) + "\"abcdef...\""},
        ShortenCase {"len250", Text250(), Text250Expected()},
        ShortenCase {"noQuote", Repeat('y', 300), Repeat('y', 300)},
        // An early quote: the cut stops before it instead of eating it.
        ShortenCase {"earlyQuote", "\"" + Repeat('z', 299), "...\"" + Repeat('z', 299)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageShortening, LengthsOfTheDocumentedCases)
{
    EXPECT_EQ(MessageBox::ShortenText(Text250()).size(), 201);
    EXPECT_EQ(MessageBox::ShortenText(Repeat('x', 190) + "\"abcdef\"").size(), 201);
}

TEST(MessageBoxShow, HookSeesTheShortenedTextCaptionAndForegroundStyle)
{
    ShownDevice device;
    ScopedMessageBoxes boxes(IDYES);
    EXPECT_EQ(MessageBox::Show(&device, Text250(), 128, MB_YESNO | MB_ICONQUESTION), IDYES);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, Text250Expected());
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Podcasts"));
    EXPECT_EQ(boxes.boxes[0].style, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND);
}
