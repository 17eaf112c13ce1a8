// SPDX-License-Identifier: MIT
// Escape on a desktop keyboard is Back: it leaves the screens that have a
// text field even while the field holds text, and erases nothing of it.
#include "TestScreens.h"

#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "screens/search/COnlineSearchDlg.h"
#include "screens/search/COpmlImportDlg.h"
#include "screens/subscriptions/CEnterUrlDlg.h"
#include "settings/CSettings.h"
#include "subscriptions/SubscriptionStore.h"
#include "ui/ControlHelpers.h"
#include "ui/ScreenProbe.h"
#include "ui/TextEntryField.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>

using namespace ui;

namespace {

// Runs one Escape test over several screens that have a text field. Each case holds a way to build
// the screen, a way to reach its field and the text to type, so the test body needs no knowledge
// of the screen's class. The test types, erases one character with Backspace, presses Escape, and
// then compares the field's text and the screen's result.
struct FieldScreen {
    const char* name;
    std::function<std::unique_ptr<ScreenFrame>(Session&, ScreenFactory&)> make;
    std::function<TextEntryField*(ScreenFrame&)> field;
    const char* typed;
};

template <typename Screen> FieldScreen Case(const char* name, const char* typed)
{
    FieldScreen c;
    c.name = name;
    c.typed = typed;
    // CEnterUrlDlg is built from the session alone, the other screens also need the factory. The
    // choice is made at compile time because the unused constructor call would not compile.
    if constexpr (std::is_same_v<Screen, CEnterUrlDlg>)
        c.make = [](Session& session, ScreenFactory&) { return std::make_unique<CEnterUrlDlg>(session); };
    else
        c.make = [](Session& session, ScreenFactory& screens) {
            return std::make_unique<Screen>(session, screens);
        };
    // The cast holds because make in the same case builds exactly this Screen type.
    c.field = [](ScreenFrame& s) { return static_cast<Screen&>(s).Edit(); };
    return c;
}

class EscapeInAField : public ::testing::TestWithParam<FieldScreen> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        session.Subscriptions().LoadTree(QString());
    }
    TempDevice temp;
    TestSession session {temp};
    TestScreens screens;
    ShownDevice device;
};

} // namespace

TEST_P(EscapeInAField, LeavesTheScreenAndBackspaceStillErases)
{
    const FieldScreen& c = GetParam();
    std::unique_ptr<ScreenFrame> screen = c.make(session, screens);
    QString afterBackspace;
    QString afterEscape;
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (&s != screen.get())
            return;
        TextEntryField* field = c.field(s);
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        // Backspace shows that the field really takes keys: "ab" becomes "a". Without this,
        // unchanged text after Escape would prove little.
        QTest::keyClick(field, Qt::Key_Backspace);
        afterBackspace = field->text();
        // Escape goes to whichever widget has the focus, as a real key press would, and not
        // straight to the field.
        QTest::keyClick(ControlHelpers::FocusWidget(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        afterEscape = field->text();
        // A result of -1 means Escape did not end the screen. Ending it with -2 lets Run return,
        // so the test fails on the result instead of hanging.
        if (s.Result() == -1)
            s.EndScreen(-2);
    });
    EXPECT_EQ(screen->Run(&device), ID_CANCEL_KEY);
    const QString typed = QString::fromLatin1(c.typed);
    EXPECT_EQ(afterBackspace, typed.left(typed.size() - 1));
    EXPECT_EQ(afterEscape, afterBackspace);
}

INSTANTIATE_TEST_SUITE_P(Screens, EscapeInAField,
    ::testing::Values(Case<CEnterUrlDlg>("EnterUrl", "http://example.org/feed"),
        Case<COpmlImportDlg>("OpmlWebImport", "http://example.org/list.opml"),
        Case<COnlineSearchDlg>("OnlineSearch", "news"),
        // A field left with one character: Escape leaves, not erase it.
        Case<COnlineSearchDlg>("OnlineSearchAlmostEmpty", "ab")),
    [](const ::testing::TestParamInfo<FieldScreen>& info) { return std::string(info.param.name); });
