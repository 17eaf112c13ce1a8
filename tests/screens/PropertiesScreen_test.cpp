// SPDX-License-Identifier: MIT
#include "ui/ScreenProbe.h"

#include "screens/shared/PropertiesScreen.h"
#include "ui/TextLabel.h"

#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Tests of the properties screen: where its rows are placed, how they scroll, how many it takes,
// what ends it and whether its first paint hides what lay beneath. Each test adds its rows before
// Run, and the start hook works on the screen while Run is under way. Measurements go into locals
// captured by reference, and the expectations on them follow once Run has returned. This long text
// is the value that has to wrap.
const QString kLong = QStringLiteral(
    "A description long enough to need several lines on the small screen of the device, so that the rows "
    "below it have to move down and the screen gets a scroll range.");

} // namespace

TEST(PropertiesScreen, CaptionsSitOnTheirValuesAndALongValueGrowsAndScrolls)
{
    ShownDevice device;
    PropertiesScreen screen;
    screen.AddRow(21029, QStringLiteral("Channel"));
    screen.AddRow(21024, kLong);
    screen.AddRow(21028, QStringLiteral("http://127.0.0.1/feed.xml"));
    screen.AddRow(21027, QStringLiteral("http://127.0.0.1/"));
    screen.AddRow(21125, QStringLiteral("More"));
    screen.AddRow(21126, QStringLiteral("Even more"));
    QList<QRect> geometry;
    int oneLineValue = 0;
    int longValue = 0;
    int scrollAfterDown = -1;
    int firstYAfterDown = 0;
    QString title;
    int clientWidth = 0;
    ScopedStartHook hook([&](ScreenFrame& s) {
        clientWidth = s.ClientRect().width();
        // Each row makes two labels, the caption at an even index and the value at the odd one
        // after it, so six rows fill 0 to 11. Index 3 is therefore the value of the second row,
        // the long text.
        for (int n = 0; n < 12; ++n)
            geometry << screen.Label(n)->geometry();
        oneLineValue = geometry[1].height();
        longValue = geometry[3].height();
        title = device.ShownTitle();
        QTest::keyClick(&s, Qt::Key_Down);
        scrollAfterDown = s.ScrollPos();
        firstYAfterDown = screen.Label(0)->y();
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    EXPECT_EQ(title, QStringLiteral("Properties"));
    EXPECT_EQ(screen.Label(0)->windowTitle(), QStringLiteral("Channel Title"));
    EXPECT_EQ(geometry[0].topLeft(), QPoint(10, 10));
    // The rows span the client area, which the scroll bar narrows.
    EXPECT_EQ(clientWidth, device.ScreenArea()->width() - 13);
    EXPECT_EQ(geometry[0].width(), clientWidth - 20);
    for (int n = 1; n < 12; ++n) {
        const int gap = n % 2 == 1 ? 0 : 5; // a value follows its caption directly
        // QRect::bottom() is the last pixel row inside the rectangle, hence the + 1: a caption
        // with top 10 and height 20 has bottom 29, so its value starts at 30 and, if that is 30
        // high, the next caption at 30 + 30 + 5 = 65.
        EXPECT_EQ(geometry[n].top(), geometry[n - 1].bottom() + 1 + gap) << n;
    }
    const QFontMetrics fm(screen.Label(3)->LabelFont());
    const int lineHeight = fm.height() + fm.leading();
    EXPECT_EQ(oneLineValue, lineHeight + 10);
    EXPECT_GE(longValue, 3 * lineHeight + 10);
    // Without its 10 extra pixels the height must be whole lines. With 15 pixels a line, four
    // lines give 70, and (70 - 10) % 15 is 0; a cut-off line would leave a remainder.
    EXPECT_EQ((longValue - 10) % lineHeight, 0);
    EXPECT_EQ(scrollAfterDown, 23);
    // One press scrolls by 23, so the first label goes from y = 10 to -13, above the top edge.
    EXPECT_EQ(firstYAfterDown, 10 - 23);
    EXPECT_TRUE(screen.Label(1)->HasBorder());
    EXPECT_FALSE(screen.Label(0)->HasBorder());
    EXPECT_EQ(screen.Label(0)->LabelFont().weight(), QFont::Bold);
}

TEST(PropertiesScreen, AnEmptyValueTakesOneLineAndTheRowsAfterItStayOnTheScreen)
{
    ShownDevice device;
    PropertiesScreen screen;
    screen.AddRow(21125, QString()); // an episode without a link
    screen.AddRow(21126, QStringLiteral("after"));
    int emptyHeight = 0;
    int oneLineHeight = 0;
    int afterBottom = 0;
    int clientBottom = 0;
    ScopedStartHook hook([&](ScreenFrame& s) {
        emptyHeight = screen.Label(1)->height();
        oneLineHeight = screen.Label(3)->height();
        afterBottom = screen.Label(3)->geometry().bottom();
        clientBottom = s.height() - 1;
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    EXPECT_GT(emptyHeight, 0);
    EXPECT_LE(emptyHeight, oneLineHeight);
    EXPECT_LT(afterBottom, clientBottom);
}

TEST(PropertiesScreen, ShowsAtMostTenRows)
{
    ShownDevice device;
    PropertiesScreen screen;
    // Twelve rows are offered, c0 to c11, and ten are kept. That makes labels 0 to 19, where 19 is
    // the value of the tenth row, i = 9; label 20 has to be null.
    for (int i = 0; i < 12; ++i)
        screen.AddRow(QStringLiteral("c%1").arg(i), i);
    ScopedStartHook hook([&](ScreenFrame& s) { s.EndScreen(ID_DONE); });
    screen.Run(&device);
    EXPECT_NE(screen.Label(19), nullptr);
    EXPECT_EQ(screen.Label(20), nullptr);
    EXPECT_EQ(screen.Label(19)->windowTitle(), QStringLiteral("9"));
}

class PropertiesClosing : public ::testing::TestWithParam<int> { };

TEST_P(PropertiesClosing, EveryWayOutEndsWithOne)
{
    ShownDevice device;
    PropertiesScreen screen;
    screen.AddRow(21125, QStringLiteral("x"));
    const int how = GetParam();
    // No EndScreen here: the key press alone has to end the screen and let Run return.
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (how == 0)
            QTest::keyClick(&s, Qt::Key_Escape); // Back
        else if (how == 1)
            device.PressSoftKey(0); // Done
        else
            QTest::keyClick(&s, Qt::Key_Return); // the action key
    });
    EXPECT_EQ(screen.Run(&device), IDOK);
}

INSTANTIATE_TEST_SUITE_P(BackDoneAction, PropertiesClosing, ::testing::Values(0, 1, 2));

TEST(PropertiesScreen, ItsFirstPaintCoversEverythingTheScreenUnderneathShowed)
{
    // A screen underneath full of dark stripes, as a list of rows would be.
    class Stripes : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            // Stripes of 3 pixels with 3 free between them, so an uncovered band of 4 or more rows
            // shows some dark red.
            QPainter p(this);
            for (int y = 0; y < height(); y += 6)
                p.fillRect(0, y, width(), 3, Qt::darkRed);
        }
    };
    ShownDevice device;
    Stripes under(device.ScreenArea());
    under.setGeometry(device.ScreenArea()->rect());
    under.show();
    // Lets the event loop paint the stripes before the screen opens over them.
    QTest::qWait(50);
    PropertiesScreen screen;
    screen.AddRow(21029, QStringLiteral("Channel"));
    screen.AddRow(21028, QStringLiteral("https://podcasts.example.org/feeds/a-rather-long-address.rss"));
    screen.AddRow(21025, QStringLiteral("Not yet"));
    screen.AddRow(21024, QString());
    QImage shown;
    QImage rendered;
    ScopedStartHook hook([&](ScreenFrame& s) {
        QTest::qWait(50);
        // What the window shows now, against a fresh drawing of the screen.
        shown = device.screen()->grabWindow(device.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        rendered = device.grab().toImage().convertToFormat(QImage::Format_RGB32);
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    // A null image has no pixels, so the count below would be 0 and the test would pass without
    // having looked at anything.
    ASSERT_FALSE(shown.isNull());
    int stripes = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            stripes += shown.pixelColor(x, y) == QColor(Qt::darkRed);
    }
    EXPECT_EQ(stripes, 0);
    if (stripes != 0 && !qEnvironmentVariableIsEmpty("PODCASTS_SCREENSHOT_DIR"))
        shown.save(qEnvironmentVariable("PODCASTS_SCREENSHOT_DIR") + QStringLiteral("/first-paint.png"));
    if (shown.size() == rendered.size()) {
        EXPECT_TRUE(shown == rendered);
    }
}
