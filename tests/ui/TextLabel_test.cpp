// SPDX-License-Identifier: MIT
#include "ScreenProbe.h"

#include "ui/ControlHelpers.h"
#include "ui/HeaderLabel.h"
#include "ui/TextDrawing.h"
#include "ui/TextEntryField.h"
#include "ui/TextLabel.h"

#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Six pixels a character and two for a dot, as narrow as dots are in a
// proportional font: the cases read as character counts.
int SixEach(const QString& s)
{
    // A dot counts 2 and any other character 6, so "a.b" measures 14. The single character U+2026
    // is not a dot and counts 6.
    return int(s.size() - s.count(QLatin1Char('.'))) * 6 + int(s.count(QLatin1Char('.'))) * 2;
}

} // namespace

struct PathCase {
    const char* name;
    const char* path;
    int width;
    // A QString rather than a char pointer, so the expected text can hold the one-character
    // ellipsis.
    QString expected;
};

class PathShortening : public ::testing::TestWithParam<PathCase> { };

TEST_P(PathShortening, KeepsFirstAndLastComponentsThenCuts)
{
    const PathCase& c = GetParam();
    // ShortenPath measures through the function it is given, so the results do not depend on the
    // fonts of the machine.
    const QString shown = TextDrawing::ShortenPath(QString::fromUtf8(c.path), c.width, SixEach);
    EXPECT_EQ(shown, c.expected);
    // The result must fit the width, but a width below 6 still allows one character.
    EXPECT_LE(SixEach(shown), qMax(c.width, 6));
}

// By SixEach the expected texts measure 132, 120, 108, 60 and 120 pixels, within widths of 200,
// 150, 116, 60 and 120. In twoComponents a fifth of 120 is 24 pixels, just enough for the four
// characters "My D" before the dots.
INSTANTIATE_TEST_SUITE_P(Cases, PathShortening,
    ::testing::Values(PathCase {"fits", "\\Storage Card\\Podcasts", 200, "\\Storage Card\\Podcasts"},
        // 29 characters do not fit 150 pixels; "\Storage Card\...\Last" (22) does.
        PathCase {"middleDropped", "\\Storage Card\\Podcasts\\A\\Last", 150, "\\Storage Card\\...\\Last"},
        // 116 pixels: "\Storage Card\...\Last" takes 120; the first part is cut
        // to at most 58 pixels (the last part is narrow).
        PathCase {"firstShortened", "\\Storage Card\\Podcasts\\A\\Last", 116, "\\Storage C...\\...\\Last"},
        // 60 pixels: the first part goes down to 30 pixels, then the end is cut.
        PathCase {
            "cutFromEnd", "\\Storage Card\\Podcasts\\A\\Last", 60, QStringLiteral("\\Stora...\\...\u2026")},
        // A wide last part (23 characters kept) leaves the first part a fifth.
        PathCase {"twoComponents", "\\My Documents\\A very long folder name here", 120,
            QStringLiteral("\\My D...\\A very long \u2026")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextLabel, EmptyTextShowsTheWindowTextAndPathModeDropsTrailingBackslash)
{
    QWidget parent;
    TextLabel label;
    ASSERT_TRUE(label.Create(&parent, QRect(0, 0, 200, 30), QStringLiteral("from the window")));
    // SetText was not called on this label, so the text given to Create is what it shows.
    EXPECT_EQ(label.DisplayText(), QStringLiteral("from the window"));

    TextLabel path;
    path.Create(&parent, QRect(0, 30, 200, 30), QString());
    path.SetMode(TextLabel::Path);
    path.SetText(QStringLiteral("\\My Documents\\Podcasts\\"));
    parent.show();
    path.grab(); // paints
    // Text() itself has lost the backslash by now, not just the text that is drawn.
    EXPECT_EQ(path.Text(), QStringLiteral("\\My Documents\\Podcasts"));
    EXPECT_EQ(path.DisplayText(), QStringLiteral("\\My Documents\\Podcasts"));
}

TEST(TextLabel, MeasuredHeightIsTheTextBlockPlusTenAndEmptyFillsTheRectangle)
{
    QWidget parent;
    TextLabel label;
    // The carriage return and line feed together make one line break, so the block is two lines
    // high.
    label.Create(&parent, QRect(0, 0, 200, 100), QStringLiteral("first line\r\nsecond line"));
    label.SetFormat(0x8004 | DT_EDITCONTROL);
    const QFontMetrics fm(label.LabelFont());
    const int lineHeight = fm.height() + fm.leading();
    EXPECT_EQ(label.MeasureHeight(QRect(0, 0, 200, 100)), 2 * lineHeight + 10);

    TextLabel empty;
    empty.Create(&parent, QRect(0, 0, 200, 100), QString());
    // With no text the height of the rectangle passed in comes back: 77, neither its bottom edge
    // at 117 nor the label's own height of 100.
    EXPECT_EQ(empty.MeasureHeight(QRect(0, 40, 200, 77)), 77);
}

TEST(HeaderLabel, ATapTellsTheScreenWithCode710AndItsId)
{
    ShownDevice device;
    ScreenProbe screen;
    HeaderLabel* header = nullptr;
    screen.init = [&](ScreenProbe& s) {
        header = new HeaderLabel();
        header->Create(&s, QRect(0, 0, 240, 24), QStringLiteral("[All]"));
        ControlHelpers::SetControlId(header, 1055);
        ImageList kinds;
        kinds.Load(238, 16);
        header->SetImageList(kinds);
    };
    QRect picture;
    QRect drop;
    ScopedStartHook hook([&](ScreenFrame& s) {
        // The middle of the 240 by 24 header, outside both the picture and the arrow areas, so the
        // tap counts on the text as well.
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(120, 12));
        picture = header->PictureArea();
        drop = header->DropDownArea();
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    EXPECT_EQ(screen.notifications, QList<int> {NM_HEADER_TAP});
    // The 16 pixel picture starts 3 pixels from the left, and the arrow area mirrors it at the
    // right: 240 - 3 - 16 = 221. Both take the full height of 24.
    EXPECT_EQ(picture, QRect(3, 0, 16, 24));
    EXPECT_EQ(drop, QRect(240 - 3 - 16, 0, 16, 24));
}

TEST(TextEntryField, EnterPostsItsCommandTabMovesOnAndLeavingCompletesTheComposition)
{
    ShownDevice device;
    ScreenProbe screen;
    TextEntryField* field = nullptr;
    TextEntryField* next = nullptr;
    screen.init = [&](ScreenProbe& s) {
        field = new TextEntryField(&s);
        field->setGeometry(0, 0, 200, 24);
        field->show();
        next = new TextEntryField(&s);
        next->setGeometry(0, 30, 200, 24);
        next->show();
    };
    bool nextFocused = false;
    QString composed;
    ScopedStartHook hook([&](ScreenFrame& s) {
        field->setFocus();
        // Sent before enterCommand is set, so this press must post nothing; the count of exactly
        // one 32815 at the end covers both presses.
        QTest::keyClick(field, Qt::Key_Return); // command 0: nothing
        field->enterCommand = 32815;
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
        QTest::keyClick(field, Qt::Key_Tab);
        QApplication::processEvents();
        nextFocused = next->hasFocus();
        // A preedit text with nothing committed, as an input method sends it while the user is
        // still composing; it is not yet part of the field's text.
        QInputMethodEvent pending(QStringLiteral("ka"), {});
        QCoreApplication::sendEvent(next, &pending);
        // Moving the focus away has to turn the pending "ka" into real text, which is read right
        // after.
        field->setFocus();
        composed = next->text();
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    EXPECT_EQ(screen.commands.count(32815), 1);
    EXPECT_TRUE(nextFocused);
    EXPECT_EQ(composed, QStringLiteral("ka"));
}

namespace {

// The columns where a label draws ink: the text's width on the screen.
int InkWidth(QWidget& label)
{
    const QImage shot = label.grab().toImage();
    // The middle of the right edge is taken as background, so the text must be short enough not to
    // reach that pixel.
    const QColor background = shot.pixelColor(shot.width() - 1, shot.height() / 2);
    int left = shot.width();
    int right = -1;
    for (int x = 0; x < shot.width(); ++x) {
        for (int y = 0; y < shot.height(); ++y) {
            if (shot.pixelColor(x, y) != background) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    // This is the distance between the outermost ink columns. A label without ink keeps the start
    // values and gives a negative number, -201 for a width of 200.
    return right - left;
}

} // namespace

// "Q&A" is a title, not a mnemonic: the ampersand is drawn in every label,
// whatever its format says.
TEST(TextLabelDrawing, AnAmpersandIsDrawnNotTakenAsAMnemonic)
{
    ShownDevice device;
    for (const std::uint32_t format : {0u, DT_WORDBREAK, DT_SINGLELINE | DT_END_ELLIPSIS}) {
        SCOPED_TRACE(format);
        QList<int> widths;
        for (const char* text : {"QA", "Q&A"}) {
            // Made anew for each text, so the earlier label is gone before the next one is drawn
            // at the same place.
            TextLabel label;
            label.Create(device.ScreenArea(), QRect(0, 0, 200, 24), QString());
            label.SetText(QString::fromLatin1(text), format);
            label.show();
            widths << InkWidth(label);
        }
        // Taken as a mnemonic, the ampersand would vanish and underline the A, and both texts
        // would be equally wide.
        EXPECT_GT(widths[1], widths[0]);
    }
    QList<int> headerWidths;
    for (const char* text : {"QA", "Q&A"}) {
        HeaderLabel header;
        header.Create(device.ScreenArea(), QRect(0, 0, 200, 24), QString());
        header.SetText(QString::fromLatin1(text));
        header.show();
        // Only the text area: the arrow at the right is the same in both.
        const QImage shot = header.grab(header.TextArea()).toImage();
        // The last ink column is enough here: both texts start at the same left edge, so a wider
        // text ends further right.
        int right = -1;
        for (int x = 0; x < shot.width(); ++x) {
            for (int y = 0; y < shot.height(); ++y) {
                // The top right corner of the text area serves as background, so no ink may reach
                // it.
                if (shot.pixelColor(x, y) != shot.pixelColor(shot.width() - 1, 0))
                    right = qMax(right, x);
            }
        }
        headerWidths << right;
    }
    EXPECT_GT(headerWidths[1], headerWidths[0]);
}
