// SPDX-License-Identifier: MIT
#include "ScreenProbe.h"

#include "ui/ControlHelpers.h"
#include "ui/MessageBox.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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
    // The running alphabet makes neighbouring characters differ, so a cut that is off by one
    // changes the result.
    for (int i = 0; i < 250; ++i)
        t.append(QChar('a' + i % 26));
    // An earlier quote, which must be ignored in favour of the last one at 240.
    t[10] = '"';
    t[240] = '"';
    return t;
}

// Builds the expected text independently of ShortenText. Removing 52 characters moves the old
// index 239 to 187 and the closing quote to 188, so the dots inserted at 188 land just before the
// quote. The length is 250 - 52 + 3 = 201.
static QString Text250Expected()
{
    QString t = Text250();
    t.remove(187, 52); // indices 187..238; index 239 stays
    t.insert(188, QStringLiteral("..."));
    return t;
}

// The first two cases sit on either side of the limit: 197 characters stay as they are, while 198
// get the dots without losing a character and so grow to 201. A text without a quote is left
// alone, even at 300 characters.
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
    // Answers IDYES in place of a user and records what was asked for, so Show returns without
    // waiting.
    ScopedMessageBoxes boxes(IDYES);
    EXPECT_EQ(MessageBox::Show(&device, Text250(), 128, MB_YESNO | MB_ICONQUESTION), IDYES);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, Text250Expected());
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Podcasts"));
    // The caller did not pass MB_SETFOREGROUND; Show has to add it and keep the other flags.
    EXPECT_EQ(boxes.boxes[0].style, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND);
}

namespace {

// What an open in-window box looked like, then the key or tap that answers it.
struct SeenBox {
    // When this is false the other fields keep their defaults and say nothing about the box.
    bool found = false;
    bool insideDevice = false;
    int panelWidth = 0;
    bool wraps = false;
    QStringList buttons;
    QString focused;
    int topLevelsAdded = 0;
};

// Returns null when no box is open, which the tests also use to check that the layer is gone after
// the answer.
QWidget* OpenLayer(ui::DeviceWindow& device)
{
    return device.DeviceScreen()->findChild<QWidget*>(QStringLiteral("MessageBoxLayer"));
}

// Has to be called while the box is open, with the number of top-level widgets counted before it
// opened.
SeenBox Look(ui::DeviceWindow& device, int topLevelsBefore)
{
    SeenBox seen;
    QWidget* layer = OpenLayer(device);
    seen.found = layer && layer->isVisible();
    if (!seen.found)
        return seen;
    // The layer must belong to this device, share its screen's window and cover that screen
    // exactly; a box in a window of its own fails the second condition.
    seen.insideDevice = ui::DeviceWindow::Of(layer) == &device && layer->window() == device.DeviceScreen()
        && layer->geometry() == device.DeviceScreen()->rect();
    auto* panel = layer->findChild<QWidget*>(QStringLiteral("MessageBoxPanel"));
    seen.panelWidth = panel ? panel->width() : 0;
    auto* text = layer->findChild<QLabel*>(QStringLiteral("MessageBoxText"));
    // Asks for more than two line heights: with lines of 15 pixels, a label 30 high does not count
    // as wrapped, but one 45 high does.
    seen.wraps = text && text->wordWrap() && text->height() > text->fontMetrics().height() * 2;
    for (QPushButton* b : layer->findChildren<QPushButton*>())
        seen.buttons << b->text();
    if (auto* b = qobject_cast<QPushButton*>(ControlHelpers::FocusWidget()))
        seen.focused = b->text();
    seen.topLevelsAdded = int(QApplication::topLevelWidgets().size()) - topLevelsBefore;
    return seen;
}

} // namespace

struct BoxAnswer {
    const char* name;
    unsigned style;
    Qt::Key key; ///< Qt::Key_unknown: a tap on the button named below
    const char* tap;
    int expected;
};

class InWindowBox : public ::testing::TestWithParam<BoxAnswer> { };

TEST_P(InWindowBox, IsDrawnInsideTheDeviceWithTheStylesButtonsAndAnswers)
{
    ShownDevice device;
    ScreenProbe screen;
    const QString longText = QStringLiteral("Are you sure you want to delete this channel and every episode "
                                            "that was downloaded for it from the device?");
    SeenBox seen;
    int answer = 0;
    // Starts as true so that the test fails if the hook does not get as far as setting it.
    bool screenLeft = true;
    ScopedStartHook hook([&](ScreenFrame& s) {
        const int before = int(QApplication::topLevelWidgets().size());
        // Show does not return until the box is answered, so the answer has to come from a timer
        // that fires inside the box's own event loop. The locals captured by reference are still
        // alive then, because Show is still running.
        QTimer::singleShot(50, [&]() {
            seen = Look(device, before);
            QWidget* layer = OpenLayer(device);
            if (!layer)
                return;
            if (GetParam().key != Qt::Key_unknown) {
                // Press and release as the desktop delivers them: the release
                // comes after the box has gone.
                QTest::keyPress(ControlHelpers::FocusWidget(), GetParam().key);
                QApplication::processEvents();
                // The focus is looked up again because the press has closed the box, and the
                // button that received it may no longer exist.
                QTest::keyRelease(ControlHelpers::FocusWidget(), GetParam().key);
                return;
            }
            for (QPushButton* b : layer->findChildren<QPushButton*>()) {
                if (b->text() == QLatin1String(GetParam().tap))
                    QTest::mouseClick(b, Qt::LeftButton);
            }
        });
        answer = MessageBox::Show(&s, longText, QStringLiteral("Podcasts"), GetParam().style);
        // Lets anything still queued by the key release reach the screen before its commands are
        // examined.
        QApplication::processEvents();
        // An Escape that leaked through the box would show up as the screen's own IDCANCEL.
        screenLeft = screen.commands.contains(IDCANCEL);
        s.EndScreen(ID_DONE);
    });
    EXPECT_EQ(screen.Run(&device), ID_DONE);
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.insideDevice);
    EXPECT_GT(seen.panelWidth, 0);
    EXPECT_LE(seen.panelWidth, device.ScreenArea()->width());
    EXPECT_TRUE(seen.wraps);
    EXPECT_EQ(seen.topLevelsAdded, 0);
    EXPECT_EQ(answer, GetParam().expected);
    EXPECT_FALSE(screenLeft); // the box's Escape is not the screen's
    EXPECT_EQ(OpenLayer(device), nullptr);
    EXPECT_EQ(device.ModalDepth(), 0);
}

// The styles decide what Escape means: No without a Cancel button, Cancel where there is one, and
// OK when that is the sole button. MB_DEFBUTTON2 moves Return from Yes to No.
INSTANTIATE_TEST_SUITE_P(Answers, InWindowBox,
    ::testing::Values(BoxAnswer {"EscapeIsNo", MB_YESNO | MB_ICONQUESTION, Qt::Key_Escape, "", IDNO},
        BoxAnswer {"ReturnIsTheDefault", MB_YESNO | MB_DEFBUTTON2, Qt::Key_Return, "", IDNO},
        BoxAnswer {"ReturnOnFirst", MB_YESNO, Qt::Key_Return, "", IDYES},
        BoxAnswer {"EscapeIsCancel", MB_YESNOCANCEL, Qt::Key_Escape, "", IDCANCEL},
        BoxAnswer {"EscapeOnOkIsOk", MB_OK | MB_ICONERROR, Qt::Key_Escape, "", IDOK},
        BoxAnswer {"TapRetry", MB_RETRYCANCEL, Qt::Key_unknown, "Retry", IDRETRY},
        BoxAnswer {"TapIgnore", MB_ABORTRETRYIGNORE, Qt::Key_unknown, "Ignore", IDIGNORE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InWindowBoxKeys, TabStaysOnTheBoxsButtonsAndSoftKeysAreHeld)
{
    ShownDevice device;
    ScreenProbe screen;
    QStringList focusTrail;
    ScopedStartHook hook([&](ScreenFrame& s) {
        QTimer::singleShot(50, [&]() {
            // Focus starts on OK, so three Tabs over two buttons must give Cancel, OK, Cancel;
            // leaving the box would record "elsewhere".
            for (int i = 0; i < 3; ++i) {
                QTest::keyClick(ControlHelpers::FocusWidget(), Qt::Key_Tab);
                auto* b = qobject_cast<QPushButton*>(ControlHelpers::FocusWidget());
                focusTrail << (b ? b->text() : QStringLiteral("elsewhere"));
            }
            QTest::keyClick(ControlHelpers::FocusWidget(), Qt::Key_F1); // Done on the bar: held
            // Space presses the focused Cancel button, which closes the box and lets Show return.
            QTest::keyClick(ControlHelpers::FocusWidget(), Qt::Key_Space);
        });
        MessageBox::Show(&s, QStringLiteral("Text"), QStringLiteral("Caption"), MB_OKCANCEL);
        QApplication::processEvents();
        // Ends with IDOK and not ID_DONE, so an ID_DONE among the commands could not be confused
        // with this call.
        s.EndScreen(IDOK);
    });
    screen.Run(&device);
    EXPECT_EQ(focusTrail, (QStringList {"Cancel", "OK", "Cancel"}));
    EXPECT_FALSE(screen.commands.contains(ID_DONE));
}

TEST(InWindowBoxText, AWordWiderThanThePanelIsBrokenOntoMoreLinesNotCutAtTheEdge)
{
    ShownDevice device;
    ScreenProbe screen;
    // The run of 120 letters offers no space to break at, so ordinary word wrapping could not fit
    // it into the panel.
    const QString path = QStringLiteral("\\Storage Card\\Podcasts\\") + QString(120, QLatin1Char('x'))
        + QStringLiteral("\\episode.mp3");
    int lines = 0;
    bool fits = false;
    ScopedStartHook hook([&](ScreenFrame& s) {
        QTimer::singleShot(50, [&]() {
            QWidget* layer = OpenLayer(device);
            auto* text = layer ? layer->findChild<QLabel*>(QStringLiteral("MessageBoxText")) : nullptr;
            auto* panel = layer ? layer->findChild<QWidget*>(QStringLiteral("MessageBoxPanel")) : nullptr;
            if (text && panel) {
                // Integer division gives whole lines: a label 50 pixels high with lines of 15
                // counts as 3.
                lines = text->height() / text->fontMetrics().height();
                // The label's right edge, in the panel's coordinates, must not pass the panel's,
                // and the label must be as high as its text needs at that width.
                fits = text->mapTo(panel, QPoint(text->width(), 0)).x() <= panel->width()
                    && text->heightForWidth(text->width()) <= text->height();
            }
            // Answers the box even when the label or panel was not found, so Show returns and the
            // initial 0 and false make the expectations fail.
            if (ControlHelpers::FocusWidget())
                QTest::keyClick(ControlHelpers::FocusWidget(), Qt::Key_Return);
        });
        MessageBox::Show(&s, path, QStringLiteral("Podcasts"), MB_OK | MB_ICONERROR);
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    EXPECT_GE(lines, 3);
    EXPECT_TRUE(fits);
}
