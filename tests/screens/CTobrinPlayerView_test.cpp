// SPDX-License-Identifier: MIT
#include "AppFixture.h"
#include "TestScreens.h"

#include "platform/Registry.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "screens/frame/PictureButton.h"
#include "screens/frame/TouchFeedback.h"
#include "ui/DeviceTheme.h"
#include "ui/MenuKeyPress.h"
#include "ui/SoftKeyBar.h"

#include <QTest>

#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace ui;

namespace {

// Stands in for the vibration motor, which a test machine does not have.
class RecordingMotor final : public TouchFeedback::Device {
public:
    explicit RecordingMotor(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    bool Open() override
    {
        m_log.push_back("open");
        return true;
    }
    // Logged as "property 3=6000", the form the tests compare with.
    void SetProperty(int property, int value) override
    {
        m_log.push_back("property " + std::to_string(property) + "=" + std::to_string(value));
    }
    void StopAll() override { m_log.push_back("stop"); }
    // Only the press effect is recognised by its bytes; whatever else is played is logged as a
    // release.
    void Play(const QByteArray& effect, int index) override
    {
        m_log.push_back(std::string(effect == TouchFeedback::PressEffect() ? "press" : "release") + " "
            + std::to_string(index));
    }

private:
    // Refers to the fixture's log, which has to outlive the motor.
    std::vector<std::string>& m_log;
};

// Gives each test a visible main frame, with recorders in place of the motor and the screens.
// Clicks go in as Qt mouse events, the frame asks the factory for a screen, and the scripted
// screen ends itself at once with a result that the frame treats as the next command. Afterwards
// the tests read motor, opened and busyWhileOpen to see what happened and in which order.
class ViewTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(frame.Create());
        frame.show();
        // The window has to be active, since a widget reports hasFocus() only inside the active
        // window.
        frame.activateWindow();
        QApplication::setActiveWindow(&frame);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // A frame without a handle has nothing left to close. Otherwise closing it must end the
        // program with exit code 0.
        if (frame.Handle()) {
            EXPECT_EQ(CloseAndRun(frame), 0);
        }
        AppTest::TearDown();
    }
    // Only writes the registry and tells nobody, so a change has to be noticed by the code that
    // handles the next touch.
    void SetVibration(std::uint32_t on, std::uint32_t strength)
    {
        auto& r = session.Registry();
        r.SetDword(platform::Hive::CurrentUser, QStringLiteral("ControlPanel\\VibeTonz"),
            QStringLiteral("TouchVibeOn"), on);
        r.SetDword(platform::Hive::CurrentUser, QStringLiteral("ControlPanel\\VibeTonz"),
            QStringLiteral("TouchVibeStrength"), strength);
    }
    /// Screens that end with the scripted result for each command.
    void Script(std::map<int, int> results) { ScriptInTurn({results.begin(), results.end()}); }
    /// Screens that end with the scripted results for each command, one
    /// result per run, in turn; the last one stays.
    void ScriptInTurn(std::multimap<int, int> results)
    {
        // The table is captured by value and used up from call to call, hence the mutable lambda.
        // A new script starts with a table of its own.
        screens.Set([this, results](int command) mutable -> std::unique_ptr<ScreenFrame> {
            // Equal keys in a multimap keep the order they were inserted in, so lower_bound finds
            // the earliest result still left for the command.
            auto it = results.lower_bound(command);
            if (it == results.end() || it->first != command)
                return nullptr;
            // Reached only when a screen is supplied, so a command without one leaves no entry in
            // opened.
            opened.push_back(command);
            auto screen = std::make_unique<ScreenProbe>();
            // Read before the erase below, which makes the iterator invalid.
            const int result = it->second;
            // An entry is dropped only if another for the same command follows. With ID_LIBRARY
            // and then ID_MAIN for ID_PODCAST, the first run ends with ID_LIBRARY and each later
            // one with ID_MAIN.
            if (std::next(it) != results.end() && std::next(it)->first == command)
                results.erase(it);
            // Notes whether the main view counts as busy while the screen starts, then ends the
            // screen, so no test has to operate it.
            screen->init = [this, result](ScreenProbe& s) {
                busyWhileOpen.push_back(frame.View().IsBusy());
                s.EndScreen(result);
            };
            return screen;
        });
        frame.View().SetScreenFactory(screens);
    }
    // The point is the middle of a button of 190 by 70. Handling the pending events afterwards
    // lets the scripted screens run before the test goes on.
    void Click(int button)
    {
        QTest::mouseClick(frame.View().Button(button), Qt::LeftButton, {}, QPoint(95, 35));
        QApplication::processEvents();
    }

    std::vector<std::string> motor;
    std::vector<int> opened;
    std::vector<bool> busyWhileOpen;
    TestScreens screens;
    // Declared last, so it is destroyed first, while the log and the factory it uses still exist.
    CMainFrame frame {session, nullptr, [this] { return std::make_unique<RecordingMotor>(motor); }};
};

} // namespace

TEST_F(ViewTest, EpisodeListThenLibraryThenMainLeavesTheFocusOnLibrary)
{
    // The first screen's result, ID_LIBRARY, is the command that opens the second; ID_MAIN ends
    // the chain.
    Script({{ID_EPISODE_LIST, ID_LIBRARY}, {ID_LIBRARY, ID_MAIN}});
    Click(1);
    EXPECT_EQ(opened, (std::vector<int> {ID_EPISODE_LIST, ID_LIBRARY}));
    // The main view does not come back between the two screens.
    EXPECT_EQ(busyWhileOpen, (std::vector<bool> {true, true}));
    // The focus follows the last screen shown, Library on button 3, not button 1 that was clicked.
    EXPECT_EQ(frame.View().FocusIndex(), 3);
    EXPECT_TRUE(frame.View().Button(3)->hasFocus());
    EXPECT_FALSE(frame.View().IsBusy());
    EXPECT_EQ(frame.ShownTitle(), QStringLiteral("Podcasts"));
}

// Coming back from a screen opened with a click, only the button that has
// the focus looks focused, and none looks pressed.
TEST_F(ViewTest, ComingBackLeavesNoStaleHighlightOnTheButtons)
{
    // In the order of the buttons: the command at index b is the one button b sends.
    const int commands[] = {ID_PODCAST, ID_EPISODE_LIST, ID_LAST_PODCASTS, ID_LIBRARY};
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        Script({{commands[b], ID_CANCEL_KEY}});
        Click(b);
        for (int i = 0; i < 4; ++i) {
            PictureButton* button = frame.View().Button(i);
            // Picture 1 is the focused look and 0 the plain one. The pressed look, 2, must not
            // remain on any button.
            EXPECT_EQ(button->ShownImage(), button->hasFocus() ? 1 : 0) << i;
        }
    }
}

TEST_F(ViewTest, ExitChosenInAListScreenEndsTheProgram)
{
    // Has to exist before the click, or the line written on quitting would be missed.
    platform::TraceCapture trace;
    Script({{ID_PODCAST, ID_APP_EXIT}});
    Click(0);
    EXPECT_EQ(RunUntilQuit(), 0);
    EXPECT_TRUE(trace.Contains(QStringLiteral("<TobPly> : [CMainFrame::OnFileExit] Quit\r\n")));
}

TEST_F(ViewTest, AMissingScreenIsReportedAndTheUserStaysWhereTheyWere)
{
    ScopedMessageBoxes boxes;
    // With an empty script the factory returns null for every command.
    ScriptInTurn({});
    Click(2); // no recent-downloads screen here
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("This screen is not available in this version."));
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Podcasts"));
    // No screen was opened, so the focus stays on button 0 instead of moving to the clicked button
    // 2.
    EXPECT_EQ(frame.View().FocusIndex(), 0);
    EXPECT_TRUE(frame.View().Button(0)->hasFocus());
    EXPECT_FALSE(frame.View().IsBusy());

    // Library chosen in the channel list's Change menu: the channel list
    // comes back instead of the main view.
    ScriptInTurn({{ID_PODCAST, ID_LIBRARY}, {ID_PODCAST, ID_MAIN}});
    // The channel list first ends with ID_LIBRARY, which has no screen and brings up the second
    // message. The list then opens again, and its second result, ID_MAIN, leads back to the main
    // view.
    Click(0);
    // Library is absent because the factory returned null before recording it.
    EXPECT_EQ(opened, (std::vector<int> {ID_PODCAST, ID_PODCAST}));
    EXPECT_EQ(busyWhileOpen, (std::vector<bool> {true, true}));
    EXPECT_EQ(boxes.boxes.size(), 2);
    EXPECT_EQ(frame.View().FocusIndex(), 0);
    EXPECT_EQ(frame.ShownTitle(), QStringLiteral("Podcasts"));
    EXPECT_EQ(frame.ScreenCount(), 0);
}

TEST_F(ViewTest, AScreenThatFailsToStartEndsTheLoop)
{
    ScopedMessageBoxes boxes;
    screens.Set([](int) {
        // A screen whose menu does not exist fails to start with -1.
        return std::make_unique<ScreenProbe>(ScreenTemplate {223, 9999, false, 20502});
    });
    frame.View().SetScreenFactory(screens);
    Click(0);
    // The factory did supply a screen, so the message about a missing one must not appear. The
    // result -1 ends the loop quietly.
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_EQ(frame.View().FocusIndex(), 0);
    EXPECT_FALSE(frame.View().IsBusy());
    EXPECT_EQ(frame.ScreenCount(), 0);
}

TEST_F(ViewTest, PressSlideOffReleasePlaysBothEffectsAndSendsNoClick)
{
    SetVibration(1, 2);
    Script({{ID_PODCAST, ID_MAIN}});
    PictureButton* button = frame.View().Button(0);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(95, 35));
    EXPECT_EQ(button->ShownImage(), 2);
    // The event says that the left button is still held while the pointer is at (300, 300), well
    // outside the button's 190 by 70.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 300), button->mapToGlobal(QPointF(300, 300)),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &move);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(300, 300));
    QApplication::processEvents();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(button->State() & PictureButton::kPressed, 0);
    // The first touch opens the motor and sets its two properties; strength 2 becomes 6000. Each
    // effect has a stop before it, and the release plays even though the pointer had left the
    // button.
    EXPECT_EQ(motor,
        (std::vector<std::string> {
            "open", "property 1=10", "property 3=6000", "stop", "press 0", "stop", "release 0"}));
    // Emptied so that the next comparison shows the second touch alone, which neither opens the
    // motor nor sets a property again.
    motor.clear();
    Click(0); // released over the button: the click opens the screen
    EXPECT_EQ(opened, std::vector<int> {ID_PODCAST});
    EXPECT_EQ(motor, (std::vector<std::string> {"stop", "press 0", "stop", "release 0"}));
}

TEST_F(ViewTest, VibrationFollowsTheSwitchAtEveryTouchAndTheStrengthAtTheNext)
{
    ScopedMessageBoxes boxes; // the clicks meet no screen
    Script({});
    SetVibration(0, 2);
    PictureButton* button = frame.View().Button(1);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(button->ShownImage(), 2); // the pressed picture shows without vibration
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
    // With the switch off the motor is still opened and given its strength, but no effect is
    // played.
    EXPECT_EQ(motor, (std::vector<std::string> {"open", "property 1=10", "property 3=6000"}));
    motor.clear();
    // Changes the switch and the strength together: effects play from the next touch on, and
    // strength 4 is sent once as 10000.
    SetVibration(1, 4);
    Click(1);
    EXPECT_EQ(motor, (std::vector<std::string> {"property 3=10000", "stop", "press 0", "stop", "release 0"}));
    motor.clear();
    SetVibration(1, 5); // out of range: the strength stays
    Click(1);
    EXPECT_EQ(motor, (std::vector<std::string> {"stop", "press 0", "stop", "release 0"}));
    // A missing switch value counts as off, so the following click must leave the log empty.
    session.Registry().DeleteValue(
        platform::Hive::CurrentUser, QStringLiteral("ControlPanel\\VibeTonz"), QStringLiteral("TouchVibeOn"));
    motor.clear();
    Click(1);
    EXPECT_TRUE(motor.empty());
}

TEST_F(ViewTest, ButtonsFormAColumnInPortraitAndAGridInLandscape)
{
    // The rows are 78 apart, a button's height of 70 and a gap of 8; the landscape columns are 196
    // apart, a width of 190 and a gap of 6. In portrait 25 pixels are free on either side of a
    // screen 240 wide.
    const QList<QPoint> portrait {{25, 13}, {25, 91}, {25, 169}, {25, 247}};
    const QList<QPoint> landscape {{7, 11}, {203, 11}, {7, 89}, {203, 89}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frame.View().Button(i)->geometry(), QRect(portrait[i], QSize(190, 70))) << i;
    frame.SetOrientation(true);
    // Lets the new layout take effect before the positions are read again.
    QApplication::processEvents();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frame.View().Button(i)->geometry(), QRect(landscape[i], QSize(190, 70))) << i;
}

TEST_F(ViewTest, ArrowKeysMoveTheFocusRoundTheButtons)
{
    // Starts from a known button. Each key then goes to the button expected to have the focus, so
    // both ends of the round are crossed: up from 0 to 3 and down from 3 to 0.
    frame.View().Button(0)->setFocus();
    QTest::keyClick(frame.View().Button(0), Qt::Key_Up);
    EXPECT_TRUE(frame.View().Button(3)->hasFocus());
    QTest::keyClick(frame.View().Button(3), Qt::Key_Down);
    EXPECT_TRUE(frame.View().Button(0)->hasFocus());
    EXPECT_EQ(frame.View().Button(0)->ShownImage(), 1);
}

namespace {

struct LabelCase {
    const char* name;
    const char* languageFile; // null: the built-in English table
    /// The lines each button shows, in order; empty: whatever fits.
    std::vector<QStringList> lines;
};

// GoogleTest finds this by argument lookup and prints the name instead of the bytes of the struct.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class ViewLabels : public ViewTest, public ::testing::WithParamInterface<LabelCase> {
protected:
    void SetUp() override
    {
        // The language is chosen before the window starts, as at start-up.
        if (GetParam().languageFile) {
            ASSERT_TRUE(platform::Strings::LoadLanguageFile(QString::fromLatin1(GetParam().languageFile)));
        }
        ViewTest::SetUp();
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        // The table is shared by the whole process, so a language left loaded would reach the
        // tests that run later. The frame is closed first.
        platform::Strings::ResetToBuiltIn();
    }
};

/// How many pixels differ inside and outside `area`.
std::pair<int, int> Differences(const QImage& a, const QImage& b, const QRect& area)
{
    // Both counts start at 0; first is inside the area, second outside. The loops follow the size
    // of a, so b must not be smaller.
    std::pair<int, int> counts;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                ++(area.contains(x, y) ? counts.first : counts.second);
        }
    }
    return counts;
}

} // namespace

TEST_P(ViewLabels, EachButtonDrawsItsNameFromTheStringTableInsideItsFace)
{
    // In button order, so that index i names the text of button i.
    constexpr int names[4] = {platform::StringId::Podcast, platform::StringId::EpisodeList,
        platform::StringId::LastPodcasts, platform::StringId::Library};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        PictureButton* button = frame.View().Button(i);
        const QString name = platform::Strings::Get(names[i]);
        EXPECT_EQ(button->Label(), name);
        EXPECT_EQ(button->accessibleName(), name);
        const PictureButton::LabelLayout layout = button->Layout();
        // A case without lines, such as German, may break its names as it likes and is held only
        // to the checks on fit below.
        if (!GetParam().lines.empty()) {
            EXPECT_EQ(layout.lines, GetParam().lines[size_t(i)]);
        }
        // Every word shows, whole, within the face.
        EXPECT_EQ(layout.lines.join(QLatin1Char(' ')), name.simplified());
        // An ASSERT, because the loop below uses the line number as an index into the baselines.
        ASSERT_EQ(layout.baselines.size(), layout.lines.size());
        EXPECT_LE(layout.lines.size(), 2);
        EXPECT_GE(layout.pixelSize, PictureButton::kSmallestPixels);
        // Rebuilds the font of the label, bold and at the size the layout chose, so that the
        // widths measured here are those of the drawn text.
        QFont font = DeviceTheme::SystemFont();
        font.setBold(true);
        font.setPixelSize(layout.pixelSize);
        const QFontMetrics fm(font);
        for (int l = 0; l < layout.lines.size(); ++l) {
            EXPECT_LE(fm.horizontalAdvance(layout.lines[l]), PictureButton::kLabelArea.width());
            EXPECT_GE(layout.baselines[l] - fm.ascent(), PictureButton::kLabelArea.top());
            // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
            // so the lower edge of the text may reach one further.
            EXPECT_LE(layout.baselines[l] + fm.descent(), PictureButton::kLabelArea.bottom() + 1);
        }
        // Drawn over the picture inside the label area, and nowhere else.
        const QImage drawn = button->grab().toImage();
        // The same button is drawn without its label, so the two pictures can differ only where
        // the label was painted. The label is put back afterwards.
        button->SetLabel(QString());
        const QImage bare = button->grab().toImage();
        button->SetLabel(name);
        // The area is widened by one pixel on each side to leave room for the soft edges of the
        // letters.
        const auto [inside, outside]
            = Differences(drawn, bare, PictureButton::kLabelArea.adjusted(-1, -1, 1, 1));
        // More than 20 changed pixels show that text was really drawn.
        EXPECT_GT(inside, 20);
        EXPECT_EQ(outside, 0);
    }
}

// The last argument turns the case name into part of the test name, so the names have to be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Languages, ViewLabels,
    ::testing::Values(
        // English keeps the lines its pictures always had.
        LabelCase {
            "English", nullptr, {{"Podcast"}, {"Episode", "List"}, {"Last 10", "Podcasts"}, {"Library"}}},
        LabelCase {"German", ":/translations/de.tsv", {}}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

namespace {

struct ViewSize {
    const char* name;
    QSize window; // at zoom 1: the device screen's logical size
    DeviceTheme::Scheme scheme;
    // True excuses a case from the check that the buttons are centred from top to bottom.
    bool deviceScreen = false;
};

void PrintTo(const ViewSize& c, std::ostream* os) { *os << c.name; }

// Sets the colour scheme back to Light after the frame is closed, because the scheme is shared by
// all tests in the process.
class ViewSizes : public ViewTest, public ::testing::WithParamInterface<ViewSize> {
protected:
    void TearDown() override
    {
        ViewTest::TearDown();
        DeviceTheme::SetScheme(DeviceTheme::Scheme::Light);
    }
};

/// The box of the pixels a widget paints itself (its transparent corners left out).
QRect PaintedBox(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the search below needs everything unpainted to have
    // alpha 0.
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise fill the corners.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Starts as a null rectangle; uniting it with the first pixel gives just that pixel. If
    // nothing is painted it stays null and its width is 0.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

TEST_P(ViewSizes, TheBackgroundCoversTheAreaAndTheButtonsSitCentredInsideIt)
{
    // Chosen before the resize, so that the new layout is painted in this scheme.
    DeviceTheme::SetScheme(GetParam().scheme);
    frame.resize(GetParam().window);
    QApplication::processEvents();
    const QSize area = frame.ScreenArea()->size();
    // The title and the soft keys take their heights from the window. All positions below are
    // measured in the area that remains.
    ASSERT_EQ(area, GetParam().window - QSize(0, DeviceTheme::kTitleHeight + DeviceTheme::kSoftKeyHeight));
    ASSERT_EQ(frame.View().size(), area);

    QRect all;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        PictureButton* button = frame.View().Button(i);
        const QRect r = button->geometry();
        EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(r)) << r.x() << "," << r.y() << " " << r.width();
        // Compares with the earlier buttons only, which covers each pair once.
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(r.intersects(frame.View().Button(j)->geometry())) << j;
        // The device's size on the device's screen, larger on a larger one,
        // never out of shape or beyond twice the size.
        if (area.width() > 400 && area.height() > 320) {
            EXPECT_GT(r.width(), PictureButton::kWidth);
        }
        EXPECT_LE(r.width(), 2 * PictureButton::kWidth);
        // Compares the proportions by cross-multiplying, without division. The tolerance of kWidth
        // amounts to one pixel of height: a button twice kWidth wide must be twice kHeight high,
        // give or take one.
        EXPECT_NEAR(
            r.width() * PictureButton::kHeight, r.height() * PictureButton::kWidth, PictureButton::kWidth);
        // Drawn at its size, not the device's in its corner.
        const QRect painted = PaintedBox(*button);
        // A tenth is allowed for transparent edges: a button 190 wide must paint at least 171
        // columns.
        EXPECT_GE(painted.width(), r.width() * 9 / 10);
        EXPECT_GE(painted.height(), r.height() * 9 / 10);
        all |= r;
    }
    // The space on the left must equal that on the right, give or take the pixel of an odd
    // remainder. In an area 240 wide with buttons from 25 to 214, the right side has 239 - 214 =
    // 25.
    EXPECT_LE(qAbs(all.left() - (area.width() - 1 - all.right())), 1);
    EXPECT_GT(all.top(), 0);
    EXPECT_LT(all.bottom(), area.height() - 1);
    // The device's own screen keeps the device's places; a larger one has
    // the buttons in its middle.
    if (!GetParam().deviceScreen) {
        EXPECT_LE(qAbs(all.top() - (area.height() - 1 - all.bottom())), 1);
    }

    // Nothing of the area is left bare: outside the buttons every pixel shows
    // the picture, veiled or not, never the plain window colour under it.
    const QImage shown = frame.View().grab().toImage().scaled(area);
    const QRgb bare = DeviceTheme::Window().rgb();
    int bareOutside = 0;
    // Looks at every third pixel in each direction, one in nine, to keep large windows quick.
    for (int y = 0; y < shown.height(); y += 3) {
        for (int x = 0; x < shown.width(); x += 3) {
            // The mask drops the alpha byte and compares colour only. The box spans all four
            // buttons, so the gaps between them are not looked at.
            if (!all.contains(x, y) && (shown.pixel(x, y) & 0xFFFFFF) == (bare & 0xFFFFFF))
                ++bareOutside;
        }
    }
    EXPECT_EQ(bareOutside, 0);
}

// Cases that leave out the last value are not the device's own screen and must be centred in both
// directions.
INSTANTIATE_TEST_SUITE_P(Sizes, ViewSizes,
    ::testing::Values(ViewSize {"Phone", {240, 372}, DeviceTheme::Scheme::Light, true},
        ViewSize {"PhoneDark", {240, 372}, DeviceTheme::Scheme::Dark, true},
        ViewSize {"Window1280x720", {1280, 720}, DeviceTheme::Scheme::Light},
        ViewSize {"Window1280x720Dark", {1280, 720}, DeviceTheme::Scheme::Dark},
        ViewSize {"Maximised1920x1080", {1920, 1080}, DeviceTheme::Scheme::Light},
        ViewSize {"Maximised1920x1080Dark", {1920, 1080}, DeviceTheme::Scheme::Dark},
        ViewSize {"TallPortrait720x1280", {720, 1280}, DeviceTheme::Scheme::Light},
        ViewSize {"WideAndLow1920x400", {1920, 400}, DeviceTheme::Scheme::Light}),
    [](const ::testing::TestParamInfo<ViewSize>& info) { return std::string(info.param.name); });

TEST_F(ViewTest, TheMenuKeyOpensTheSoftKeyMenuWithItsFirstItemCurrent)
{
    SoftKeyBar* bar = frame.VisibleMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->Menu().items.value(1).popup);
    // value() gives a default item when the list is too short, where an index would read past its
    // end.
    const int menuFirst = bar->Menu().items[1].items.value(0).command;
    ASSERT_NE(menuFirst, 0);
    // Not the button focused at the start, so a focus that was reset instead of kept would be
    // noticed.
    frame.View().Button(2)->setFocus();
    QApplication::processEvents();
    const KeyMenus seen = PressMenuKey(frame);
    EXPECT_EQ(seen.opened, 1);
    EXPECT_EQ(seen.firstCommand, menuFirst);
    EXPECT_EQ(seen.currentCommand, menuFirst);
    // The menu's going leaves the main view as it was.
    EXPECT_TRUE(frame.View().Button(2)->hasFocus());
    EXPECT_EQ(frame.ModalDepth(), 0);
}
