// SPDX-License-Identifier: MIT
#include "ScreenProbe.h"

#include "ui/ListViewControl.h"

#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace ui;

namespace {

// A running screen holding one list that fills it.
struct ListOnScreen {
    // The device is declared before the screen, so it is built first and destroyed last; the
    // screen runs on it in Run.
    ShownDevice device;
    ScreenProbe screen;
    // Null until screen.init has run, so use it from the setup or body callbacks and not before.
    ListViewControl* list = nullptr;

    explicit ListOnScreen(std::function<void(ListViewControl&)> setup = {})
    {
        // The setup is captured by value because the constructor's parameter is gone by the time
        // init runs. Capturing this ties the callback to this object's address, so a ListOnScreen
        // must not be copied or moved.
        screen.init = [this, setup](ScreenProbe& s) {
            list = new ListViewControl(&s);
            list->setGeometry(s.ClientRect());
            list->ShowHeader(false);
            list->FitColumn();
            // Calling an empty std::function throws, so the default argument has to be tested
            // first. The setup runs before show(), which means its rows and sizes are in place
            // when the list first appears.
            if (setup)
                setup(*list);
            list->show();
            list->setFocus();
        };
    }
    // Runs the body from the start hook, while the screen is live, and then ends the screen so
    // that screen.Run returns. A failed ASSERT inside the body returns from the body alone, so
    // EndScreen is still reached and the test does not hang.
    void Run(std::function<void(ListViewControl&, ScreenProbe&)> body)
    {
        ScopedStartHook hook([&](ScreenFrame&) {
            // Delivers the pending show, layout and focus events before the body reads geometry or
            // sends input.
            QApplication::processEvents();
            body(*list, screen);
            screen.EndScreen(ID_DONE);
        });
        screen.Run(&device);
    }
};

// Counts pixels that are close to neutral and darker than 200 in red, so black counts and white
// does not. For example (100, 104, 98) is counted, while (100, 100, 110) is not, because red and
// blue differ by 10.
int DarkGreyPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 200 && qAbs(c.red() - c.blue()) < 8 && qAbs(c.red() - c.green()) < 8)
                ++n;
        }
    }
    return n;
}

} // namespace

TEST(ListViewControl, UpAndDownWrapAroundTheEnds)
{
    ListOnScreen s([](ListViewControl& l) {
        for (int i = 0; i < 5; ++i)
            l.InsertRow(i, QStringLiteral("Row %1").arg(i));
    });
    s.Run([](ListViewControl& l, ScreenProbe&) {
        // Of rows 0 to 4 this is the last, so Down has to wrap to 0 and the following Up has to
        // wrap back to 4. The second Up is an ordinary step to 3.
        l.SelectRow(4);
        QTest::keyClick(&l, Qt::Key_Down);
        EXPECT_EQ(l.SelectedRow(), 0);
        QTest::keyClick(&l, Qt::Key_Up);
        EXPECT_EQ(l.SelectedRow(), 4);
        QTest::keyClick(&l, Qt::Key_Up);
        EXPECT_EQ(l.SelectedRow(), 3);
    });
}

TEST(ListViewControl, ATapInTheFirst19PixelsTogglesTheCheckOnly)
{
    ListOnScreen s([](ListViewControl& l) {
        l.SetCheckBoxes(true);
        l.LoadCheckImages(210, 18);
        l.SetRowHeight(27);
        l.InsertRow(0, QStringLiteral("one"));
        l.InsertRow(1, QStringLiteral("two"));
    });
    s.Run([](ListViewControl& l, ScreenProbe&) {
        l.SelectRow(0);
        // x = 10 lies inside the 19 pixels that belong to the check box; the later tap at x = 60
        // lies outside them.
        const QPoint onSecondBox(10, l.RowRect(1).center().y());
        QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, onSecondBox);
        EXPECT_TRUE(l.IsChecked(1));
        EXPECT_EQ(l.SelectedRow(), 0);
        // The same tap again must clear the check, which shows that it toggles and does not merely
        // set. Row 0 was selected throughout, so a moved selection would have shown above.
        QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, onSecondBox);
        EXPECT_FALSE(l.IsChecked(1));
        QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, QPoint(60, l.RowRect(1).center().y()));
        EXPECT_FALSE(l.IsChecked(1));
        EXPECT_EQ(l.SelectedRow(), 1);
        // Both rows are unchecked here, so CheckAll has to change both, and InvertChecks then has
        // to clear both.
        l.CheckAll();
        EXPECT_TRUE(l.IsChecked(0) && l.IsChecked(1));
        l.InvertChecks();
        EXPECT_FALSE(l.IsChecked(0) || l.IsChecked(1));
    });
}

TEST(ListViewControl, ClicksAndKeyReleasesPostTheClickMessage)
{
    constexpr std::uint32_t kClick = platform::WM_USER + 77;
    ListOnScreen s([](ListViewControl& l) {
        l.clickMessage = kClick;
        l.InsertRow(0, QStringLiteral("one"));
        l.InsertRow(1, QStringLiteral("two"));
    });
    s.Run([&](ListViewControl& l, ScreenProbe& screen) {
        l.SelectRow(0);
        l.viewport()->grab(); // row 0 is now drawn selected with the focus
        QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, QPoint(60, l.RowRect(1).center().y()));
        QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, QPoint(60, l.RowRect(0).center().y() + 0));
        QTest::keyRelease(&l, Qt::Key_Down);
        // The click messages are posted, not sent, so the queue has to be emptied before they are
        // counted.
        QApplication::processEvents();
        EXPECT_EQ(screen.Count(kClick, 1), 1);
        EXPECT_EQ(screen.Count(kClick, platform::WPARAM(-1)), 1);
        // A tap below the rows goes to the screen as a button-down.
        QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, QPoint(60, l.height() - 5));
        QApplication::processEvents();
        EXPECT_EQ(screen.Count(platform::WM_LBUTTONDOWN, 1), 1);
        EXPECT_TRUE(screen.notifications.contains(NM_CLICK));
    });
}

TEST(ListViewControl, EmptyListShowsItsTextUntilARowArrives)
{
    ListOnScreen s([](ListViewControl& l) { l.SetEmptyTextId(21039); });
    s.Run([](ListViewControl& l, ScreenProbe&) {
        EXPECT_EQ(l.ShownEmptyText(), QStringLiteral("There are no items."));
        EXPECT_EQ(l.EmptyTextFont().weight(), QFont::Bold);
        const QImage empty = l.viewport()->grab().toImage();
        // For a viewport 300 pixels high this is y 100 to 199, while the area checked at the top
        // is y 0 to 74. The two do not overlap, so the text has to be drawn around the middle and
        // not where the first row would be.
        const QRect middle(0, empty.height() / 3, empty.width(), empty.height() / 3);
        EXPECT_GT(DarkGreyPixels(empty.copy(middle)), 20);
        EXPECT_EQ(DarkGreyPixels(empty.copy(0, 0, empty.width(), empty.height() / 4)), 0);
        l.InsertRow(0, QStringLiteral("x"));
        // The single row sits at the top, so dark pixels left in the middle could come from the
        // empty text alone.
        const QImage full = l.viewport()->grab().toImage();
        EXPECT_EQ(DarkGreyPixels(full.copy(middle)), 0);
    });
}

TEST(ListViewControl, MarqueeWaitsASecondScrollsFiveAPixelsAndPausesAtTheEnd)
{
    ListOnScreen s([](ListViewControl& l) {
        l.InsertRow(0, QStringLiteral("short"));
        l.InsertRow(1, QStringLiteral("A title far too long to fit into the row of a small handheld screen"));
    });
    s.Run([](ListViewControl& l, ScreenProbe&) {
        l.SelectRow(0);
        // Grabbing paints the viewport, and the marquee is read after that paint; keep the grab
        // between SelectRow and the check.
        l.viewport()->grab();
        EXPECT_EQ(l.Marquee().row, -1); // fits: no marquee
        l.SelectRow(1);
        l.viewport()->grab();
        ASSERT_EQ(l.Marquee().row, 1);
        // Ten ticks pass with the offset still at 0; the eleventh makes the first move of 5 pixels
        // to the left.
        for (int i = 0; i < 10; ++i)
            l.MarqueeTick();
        EXPECT_EQ(l.Marquee().offset, 0);
        l.MarqueeTick();
        EXPECT_EQ(l.Marquee().offset, -5);
        // The limit of 200 ticks makes a marquee that does not reach its pause fail the
        // expectation below instead of looping forever.
        for (int i = 0; i < 200 && !l.Marquee().pausing; ++i) {
            l.MarqueeTick();
            l.viewport()->grab();
        }
        EXPECT_TRUE(l.Marquee().pausing);
        EXPECT_FALSE(l.Marquee().running);
        // Without the focus, ticks change nothing.
        const int offset = l.Marquee().offset;
        l.clearFocus();
        l.MarqueeTick();
        EXPECT_EQ(l.Marquee().offset, offset);
    });
}

// A row that keeps its tail (an episode's date and running time) scrolls only
// the text before it; the tail is drawn whole and stays where it is.
TEST(ListViewControl, AKeptTailStaysPutWhileTheTextBeforeItScrolls)
{
    const QString tail = QStringLiteral("  01/05/24  42:10");
    const QString text
        = QStringLiteral("A title far too long to fit into the row of a small handheld screen") + tail;
    ListOnScreen s([&](ListViewControl& l) {
        l.InsertRow(0, text);
        // The tail is given as a number of characters counted from the end, here 17.
        l.SetRowKeptTail(0, int(tail.size()));
        l.InsertRow(1, QStringLiteral("short") + tail);
        l.SetRowKeptTail(1, int(tail.size()));
    });
    s.Run([&](ListViewControl& l, ScreenProbe&) {
        // The width of the smallest screen's list.
        l.setGeometry(0, 0, 240, 200);
        // FitColumn ran for the earlier, larger geometry, so the column is narrowed by hand to fit
        // the 240 pixel list.
        if (l.ColumnCount() > 0)
            l.SetColumnWidth(0, 226);
        QApplication::processEvents();
        // What fits is shown whole, with no tail split off.
        EXPECT_TRUE(l.LayOutRowText(1).tail.isEmpty());
        l.SelectRow(0);
        const QImage before = l.viewport()->grab().toImage();
        const ListViewControl::RowTextLayout layout = l.LayOutRowText(0);
        ASSERT_EQ(layout.tail, tail);
        EXPECT_GE(layout.tailRect.width(), QFontMetrics(l.ListFont()).horizontalAdvance(tail));
        ASSERT_EQ(l.Marquee().row, 0);
        // As in the marquee test, the first ten ticks are the wait and the next ten move the text,
        // so the offset has changed by the second picture.
        for (int i = 0; i < 20; ++i)
            l.MarqueeTick();
        const QImage after = l.viewport()->grab().toImage();
        // The layout's rectangles are in the list's coordinates, but the pictures start at the
        // viewport's corner. With a viewport at (1, 1), x = 100 in the list is x = 99 in the
        // picture.
        const QPoint origin = l.viewport()->geometry().topLeft();
        const QRect tailArea = layout.tailRect.translated(-origin);
        const QRect textArea = layout.textRect.translated(-origin);
        EXPECT_EQ(before.copy(tailArea), after.copy(tailArea));
        EXPECT_NE(before.copy(textArea), after.copy(textArea));
    });
}

TEST(ListViewControl, RowHeightIsTheStoredOrIconHeightPlusOne)
{
    ListViewControl l;
    l.SetRowHeight(27);
    EXPECT_EQ(l.RowHeight(), 28);
    // Zero drops the stored height, so the height now comes from the icons: 22 + 1 = 23.
    l.SetRowHeight(0);
    ImageList icons;
    ASSERT_TRUE(icons.Load(206, 22));
    l.SetSmallImages(icons);
    EXPECT_EQ(l.RowHeight(), 23);
}

namespace {

// Counts the queued calls a list receives: every change of its scroll range
// posts one.
struct QueuedCallCounter : QObject {
    int calls = 0;
    // Returns false so that the event still reaches the list; the filter counts and does not alter
    // behaviour.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++calls;
        return false;
    }
};

} // namespace

TEST(ListViewControl, RowsAddedInABatchSetTheScrollRangeOnceAndTheSameAsOneByOne)
{
    constexpr int kRows = 400;
    ListOnScreen s;
    s.Run([](ListViewControl& plain, ScreenProbe& screen) {
        // Lives on the stack although the screen is its parent: it is destroyed when the body
        // ends, before EndScreen is called, and a QObject then removes itself from its parent.
        ListViewControl batched(&screen);
        batched.setGeometry(plain.geometry());
        batched.ShowHeader(false);
        batched.FitColumn();
        batched.show();
        // Gets the events of creating and showing the list out of the way before the counters are
        // installed.
        QApplication::processEvents();

        QueuedCallCounter plainCalls;
        QueuedCallCounter batchedCalls;
        plain.installEventFilter(&plainCalls);
        batched.installEventFilter(&batchedCalls);
        for (int i = 0; i < kRows; ++i)
            plain.InsertRow(i, QStringLiteral("Row %1").arg(i));
        {
            // The batch lasts as long as its scope. Rows 0 to 199 go in under the outer batch and
            // 200 to 399 under the nested one, whose end must not close the outer.
            ListViewControl::RowBatch outer(batched);
            for (int i = 0; i < kRows / 2; ++i)
                batched.InsertRow(i, QStringLiteral("Row %1").arg(i));
            {
                ListViewControl::RowBatch inner(batched);
                for (int i = kRows / 2; i < kRows; ++i)
                    batched.InsertRow(i, QStringLiteral("Row %1").arg(i));
            }
            // Still inside the outer batch: nothing set yet.
            EXPECT_EQ(batched.verticalScrollBar()->maximum(), 0);
        }
        // Queued calls are counted on delivery, so both counts are complete only after this.
        QApplication::processEvents();

        EXPECT_GT(plain.verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(batched.verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());
        EXPECT_EQ(batched.verticalScrollBar()->pageStep(), plain.verticalScrollBar()->pageStep());
        // The bound is half the rows, not all of them, because the first rows still fit the view
        // and leave the scroll range unchanged.
        EXPECT_GE(plainCalls.calls, kRows / 2);
        EXPECT_LE(batchedCalls.calls, 2);

        plain.EnsureVisible(kRows - 1);
        batched.EnsureVisible(kRows - 1);
        EXPECT_EQ(batched.TopRow(), plain.TopRow());
        EXPECT_GT(batched.TopRow(), 0);
        plain.removeEventFilter(&plainCalls);
        batched.removeEventFilter(&batchedCalls);
    });
}
