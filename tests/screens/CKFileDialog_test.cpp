// SPDX-License-Identifier: MIT
#include "screens/shared/CKFileDialog.h"

#include "LibraryScreenFixture.h"

#include "platform/FileSystem.h"
#include "settings/WaitCursor.h"
#include "ui/RealPopup.h"
#include "ui/TextEntryField.h"
#include "ui/TextLabel.h"

#include "helpers/WaitUntil.h"

#include <QFile>
#include <QMouseEvent>
#include <QTest>

using namespace ui;

namespace {

// Drives the CKFileDialog chooser through its list, name field, soft keys, menu and device
// messages, and checks what it lists, enables and returns. SetUp builds a folder tree with
// visible, hidden, read-only and differently cased entries, and maps a temporary folder as the
// device's home. The callback given to Run acts on the dialog while it is up and keeps what it saw
// in locals; the checks on the result and the returned paths follow once Run is back. A Result of
// -1 means that the dialog has not been ended yet.
class FileDialogTest : public LibraryScreenTest {
protected:
    void SetUp() override
    {
        LibraryScreenTest::SetUp();
        // With this mapping \Home\Downloads on the device is Downloads below the temporary folder
        // on the host, so a test can walk there from the root and compare both paths.
        platform::Device::MapFolder(platform::Device::kHomeFolder, home.path());
        Write(kFolder + QStringLiteral("\\a.opml"));
        Write(kFolder + QStringLiteral("\\B.OPML"));
        Write(kFolder + QStringLiteral("\\notes.txt"));
        Write(kFolder + QStringLiteral("\\.hidden.opml"));
        Write(kFolder + QStringLiteral("\\Sub\\inner.opml"));
        Write(kFolder + QStringLiteral("\\.cache\\x.opml"));
        device.MakeFolder(kFolder + QStringLiteral("\\Locked"));
        // Takes the owner's write permission away but leaves read and search, so the folder can
        // still be opened. The mode cases expect it to be listed all the same.
        QFile::setPermissions(device.Host(kFolder + QStringLiteral("\\Locked")),
            QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QDir(home.path()).mkpath(QStringLiteral("Downloads"));
        QFile f(home.path() + QStringLiteral("/Downloads/subscriptions.opml"));
        // A failed ASSERT in SetUp makes googletest skip the test body, while TearDown still runs.
        // The file is closed and flushed when f is destroyed at the end of SetUp.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<opml/>");
    }
    void TearDown() override
    {
        // Gives back the write permission that SetUp took away, before the base class's TearDown
        // runs.
        QFile::setPermissions(device.Host(kFolder + QStringLiteral("\\Locked")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The mapping goes while the home folder still exists: the member is destroyed with the
        // fixture, after TearDown.
        platform::Device::UnmapFolder(platform::Device::kHomeFolder);
        LibraryScreenTest::TearDown();
    }
    // Returns the texts in display order and includes the ".." row, so an index into the result is
    // also a row number of the list.
    static QStringList Rows(const CKFileDialog& s)
    {
        QStringList rows;
        for (int row = 0; row < s.List()->RowCount(); ++row)
            rows << s.List()->RowText(row);
        return rows;
    }
    // Sends the command straight to the screen, past the soft keys. A test can therefore send
    // ID_DONE while the left key is disabled and see that the dialog refuses it by itself.
    static void Command(ScreenFrame& s, int id) { s.Dispatch(platform::WM_COMMAND, platform::WPARAM(id), 0); }
    // Selects the first row with exactly this text and presses Return on it, which opens a folder.
    // The comparison is case sensitive, and false means that no row matched.
    static bool Pick(CKFileDialog& s, const QString& title)
    {
        for (int row = 0; row < s.List()->RowCount(); ++row) {
            if (s.List()->RowText(row) == title) {
                s.List()->SelectRow(row);
                QTest::keyClick(s.List(), Qt::Key_Return);
                // Leaves the loop at once, because Return on a folder fills the list anew and the
                // row numbers no longer fit.
                return true;
            }
        }
        return false;
    }
    /// Two taps on a row, as the desktop delivers them to the list.
    static void DoubleTap(ListViewControl* list, int row)
    {
        QWidget* viewport = list->viewport();
        // The row's rectangle is taken in the list's coordinates, but the mouse events go to the
        // viewport, so the centre is converted first. It is worked out once, so the second tap
        // hits the same spot even if the first one changed the rows.
        const QPoint at = viewport->mapFrom(list, list->RowRect(row).center());
        // The buttons argument is the state after the event: the left button for a press, none for
        // a release.
        const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        };
        // Qt delivers a double click as press, release, double click, release; the double click
        // event stands in for the second press.
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
    // Also false when the screen has no menu bar, so a false result alone does not prove that a
    // bar with a disabled key was shown.
    static bool LeftKey(const ScreenFrame& s) { return s.MenuBar() && s.MenuBar()->IsKeyEnabled(0); }

    static inline const QString kFolder = QStringLiteral("\\My Documents\\Podcasts");
    QTemporaryDir home;
};

// One listing case: the dialog mode, the extension filter and the rows expected from kFolder, in
// display order.
struct ModeCase {
    int mode;
    const char* filter;
    QStringList rows;
};

class FileDialogModes : public FileDialogTest, public testing::WithParamInterface<ModeCase> { };

// One way to close the menu of the name field's bar. The name becomes the suffix of the test name,
// so it must be unique and made of letters, digits or underscores.
struct MenuCloseCase {
    const char* name;
    PopupClose how;
    int command; // chosen with PopupClose::Choose
    // The result Run must return. Where the first pop-up is closed without a choice, it comes from
    // the ID_DONE chosen in the second one.
    int endsWith;
};

class FileDialogMenuClose : public FileDialogTest, public testing::WithParamInterface<MenuCloseCase> { };

} // namespace

// The name field puts up a new bar as it loses the focus to the menu and
// again as it gets it back, both while the old bar's menu runs. The chooser's
// own bars have no pop-up; a caller may give it one.
TEST_P(FileDialogMenuClose, TheNameFieldSurvivesEveryCloseOfAMenuKey)
{
    constexpr int kMenuWithPopup = 219; // Menu: Done, Cancel
    const MenuCloseCase c = GetParam();
    // SetUp writes no new.opml into this folder, so ID_DONE ends the dialog without a question
    // about overwriting.
    CKFileDialog screen(session.Registry(), CKFileDialog::ModeSaveAs, kFolder, QString(),
        QStringLiteral("new.opml"), QStringLiteral("opml"));
    screen.SetMenuNumber(kMenuWithPopup);
    RealPopup first;
    RealPopup again;
    int barAfter = 0;
    bool barShown = false;
    const int result = Run<CKFileDialog>(screen, [&](CKFileDialog& s) {
        // The focus has to be in the name field before the menu opens, as losing and regaining it
        // is what replaces the bar.
        s.NameField()->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        first = PressAndClosePopup(shown, 1, c.how, c.command);
        QCoreApplication::processEvents();
        // After Done or Cancel there is no dialog left to open a second menu on. barAfter and
        // barShown keep their initial values then, and the checks below skip them.
        if (s.Result() != -1)
            return; // the command chosen ended it
        SoftKeyBar* bar = shown.VisibleMenuBar();
        // A bar that belongs to another window counts as none and gives 0, so the check on the
        // menu number also proves whose bar is visible.
        barAfter = bar && bar->Window() == &s ? bar->MenuNumber() : 0;
        barShown = bar && bar->isVisible();
        // Opening the menu a second time shows that the bar put up after the first close still
        // works, and its Done ends the dialog.
        again = PressAndClosePopup(shown, 1, PopupClose::Choose, ID_DONE);
        QCoreApplication::processEvents();
    });
    EXPECT_EQ(result, c.endsWith);
    EXPECT_TRUE(first.opened);
    EXPECT_FALSE(first.stuck);
    // A command can be found only where one was looked for, so Escape and a tap outside must
    // report false.
    EXPECT_EQ(first.found, c.how == PopupClose::Choose);
    if (c.how != PopupClose::Choose) {
        EXPECT_EQ(barAfter, kMenuWithPopup);
        EXPECT_TRUE(barShown);
        EXPECT_TRUE(again.opened);
        EXPECT_TRUE(again.found);
    }
    // Cancel clears the name the dialog was opened with; Done keeps it.
    EXPECT_EQ(screen.FileName(), result == ID_DONE ? QStringLiteral("new.opml") : QString());
}

// Escape and TapOutside choose nothing, so their command is 0 and the ID_DONE they expect is the
// one from the second menu.
INSTANTIATE_TEST_SUITE_P(Closes, FileDialogMenuClose,
    testing::Values(MenuCloseCase {"Done", PopupClose::Choose, ID_DONE, ID_DONE},
        MenuCloseCase {"Cancel", PopupClose::Choose, ID_CANCEL_KEY, ID_CANCEL_KEY},
        MenuCloseCase {"Escape", PopupClose::Escape, 0, ID_DONE},
        MenuCloseCase {"TapOutside", PopupClose::TapOutside, 0, ID_DONE}),
    [](const testing::TestParamInfo<MenuCloseCase>& info) { return std::string(info.param.name); });

TEST_P(FileDialogModes, ListFoldersFirstThenTheFilesOfTheFilter)
{
    const ModeCase& c = GetParam();
    CKFileDialog screen(
        session.Registry(), c.mode, kFolder, QStringLiteral("\\"), QString(), QString::fromLatin1(c.filter));
    QStringList rows;
    // The callback just reads the rows; it neither chooses anything nor ends the dialog.
    Run<CKFileDialog>(screen, [&](CKFileDialog& s) { rows = Rows(s); });
    EXPECT_EQ(rows, c.rows);
}

// The cases share one folder, so the differences come from mode and filter: "txt, xml" is a list
// in which the blank after the comma does not matter, "*.*" lets notes.txt in as well, and
// choosing a folder shows no files whatever the filter. B.OPML comes before a.opml because
// capitals sort before small letters.
INSTANTIATE_TEST_SUITE_P(Modes, FileDialogModes,
    testing::Values(
        // Hidden entries (a leading dot here) are left out, read-only folders
        // listed; the extension is compared in lower case.
        ModeCase {CKFileDialog::ModeSelectFile, "opml", {"..", "Locked", "Sub", "B.OPML", "a.opml"}},
        ModeCase {CKFileDialog::ModeOpen, "*.*", {"..", "Locked", "Sub", "B.OPML", "a.opml", "notes.txt"}},
        ModeCase {CKFileDialog::ModeSaveAs, "txt, xml", {"..", "Locked", "Sub", "notes.txt"}},
        ModeCase {CKFileDialog::ModeSelectFolder, "opml", {"..", "Locked", "Sub"}}));

enum class ChooseBy { Return, DoubleTap };

// Runs the same choice once by key and once by pointer, since both have to open a row in the same
// way.
class FileDialogChoose : public FileDialogTest, public testing::WithParamInterface<ChooseBy> { };

TEST_P(FileDialogChoose, OpeningShowsTheFolderAShortFolderHasAWayUpAndAFileIsChosenAtOnce)
{
    // A card folder with a short name, as a mount of its own would be.
    Write(QStringLiteral("\\SD\\feeds.opml"));
    CKFileDialog screen(session.Registry(), CKFileDialog::ModeSelectFile, QStringLiteral("\\SD"), QString(),
        QString(), QStringLiteral("opml"));
    bool labelShown = false;
    QString label;
    QStringList rows;
    const int result = Run<CKFileDialog>(screen, [&](CKFileDialog& s) {
        labelShown = s.FolderLabel()->isVisible();
        label = s.FolderLabel()->Text();
        rows = Rows(s);
        // Row 0 is "..", so the file is row 1.
        s.List()->SelectRow(1);
        if (GetParam() == ChooseBy::Return) {
            QTest::keyClick(s.List(), Qt::Key_Return);
        } else {
            DoubleTap(s.List(), 1);
        }
        QCoreApplication::processEvents();
    });
    EXPECT_TRUE(labelShown);
    EXPECT_EQ(label, QStringLiteral("\\SD"));
    EXPECT_EQ(rows, (QStringList {"..", "feeds.opml"}));
    // No ID_DONE was sent: opening the file's row alone ends the dialog with it.
    EXPECT_EQ(result, ID_DONE);
    EXPECT_EQ(screen.GetSelectedPath(), QStringLiteral("\\SD\\feeds.opml"));
}

INSTANTIATE_TEST_SUITE_P(Ways, FileDialogChoose, testing::Values(ChooseBy::Return, ChooseBy::DoubleTap),
    [](const testing::TestParamInfo<ChooseBy>& info) {
        return std::string(info.param == ChooseBy::Return ? "Return" : "DoubleTap");
    });

// The first tap may select the row and the second opens the folder, which puts new rows under a
// pointer that has not moved. The rest of the same double tap must not count as a choice there.
TEST_F(FileDialogTest, ADoubleTapOnAFolderOpensItWithoutChoosingWhatLandsUnderThePointer)
{
    // Puts a file under the pointer. Sub is row 2 of "..", "Locked", "Sub", "B.OPML", "a.opml";
    // once it is open, row 2 of "..", "inner.opml", "second.opml" is this file. With inner.opml
    // alone that spot would be empty.
    Write(kFolder + QStringLiteral("\\Sub\\second.opml"));
    CKFileDialog screen(session.Registry(), CKFileDialog::ModeSelectFile, kFolder, QString(), QString(),
        QStringLiteral("opml"));
    QString folder;
    const int result = Run<CKFileDialog>(screen, [&](CKFileDialog& s) {
        const QStringList rows = Rows(s);
        const int sub = int(rows.indexOf(QStringLiteral("Sub")));
        // Inside the callback a failed ASSERT leaves only the lambda. The test goes on after Run,
        // and folder is still empty there.
        ASSERT_GE(sub, 0);
        DoubleTap(s.List(), sub);
        QCoreApplication::processEvents();
        folder = s.CurrentFolder();
    });
    EXPECT_EQ(folder, kFolder + QStringLiteral("\\Sub"));
    EXPECT_NE(result, ID_DONE);
}

// Starts in a folder that does not exist yet and walks to the home folder through the list alone,
// which covers the root's rows and the way back from a device path to a host path.
TEST_F(FileDialogTest, TheRootShowsTheCardAndHomeAndAFileInHomeIsSelected)
{
    CKFileDialog screen(session.Registry(), CKFileDialog::ModeSelectFile,
        QStringLiteral("\\My Documents\\New\\Deeper"), QString(), QString(), QStringLiteral("opml"));
    screen.SetMenuNumber(226);
    screen.SetTitleText(QStringLiteral("Import OPML"));
    bool made = false;
    QStringList root;
    bool leftOnFolder = true;
    bool leftOnFile = false;
    int result = Run<CKFileDialog>(screen, [&](CKFileDialog& s) {
        // SetUp did not write this folder, so finding it here means that the dialog made its start
        // folder.
        made = platform::FileSystem::IsFolder(QStringLiteral("\\My Documents\\New\\Deeper"));
        // Three steps up lead from Deeper to New, then to My Documents, then to the root.
        ASSERT_TRUE(Pick(s, QStringLiteral("..")));
        ASSERT_TRUE(Pick(s, QStringLiteral("..")));
        ASSERT_TRUE(Pick(s, QStringLiteral("..")));
        root = Rows(s);
        ASSERT_TRUE(Pick(s, QStringLiteral("Home")));
        ASSERT_TRUE(Pick(s, QStringLiteral("Downloads")));
        // Row 0 of Downloads is "..". With a folder selected the left key must be off in this
        // mode, and with a file it must be on.
        s.List()->SelectRow(0);
        leftOnFolder = LeftKey(s);
        s.List()->SelectRow(int(Rows(s).indexOf(QStringLiteral("subscriptions.opml"))));
        leftOnFile = LeftKey(s);
        shown.PressSoftKey(0);
    });
    EXPECT_TRUE(made);
    EXPECT_EQ(result, ID_DONE);
    EXPECT_EQ(shown.ShownTitle(), QStringLiteral("Import OPML"));
    // No ".." in the root; the mapped card and home folder are its own.
    EXPECT_FALSE(root.contains(QStringLiteral("..")));
    EXPECT_TRUE(root.contains(QStringLiteral("Storage Card")));
    EXPECT_TRUE(root.contains(QStringLiteral("Home")));
    EXPECT_FALSE(leftOnFolder);
    EXPECT_TRUE(leftOnFile);
    EXPECT_EQ(screen.GetSelectedPath(), QStringLiteral("\\Home\\Downloads\\subscriptions.opml"));
    EXPECT_EQ(platform::Device::ToHostPath(screen.GetSelectedPath()),
        home.path() + QStringLiteral("/Downloads/subscriptions.opml"));
}

TEST_F(FileDialogTest, SaveAsNeedsANameAndAsksBeforeOverwriting)
{
    CKFileDialog screen(session.Registry(), CKFileDialog::ModeSaveAs, kFolder, QString(),
        QStringLiteral("a.opml"), QStringLiteral("opml"));
    // Answers every question with No and records the boxes for the checks below.
    ScopedMessageBoxes no(IDNO);
    bool emptyStays = false;
    bool emptyKey = true;
    bool separatorKey = true;
    bool noStays = false;
    QString label;
    Run<CKFileDialog>(screen, [&](CKFileDialog& s) {
        label = s.FolderLabel()->Text();
        EXPECT_EQ(s.NameField()->maxLength(), 50);
        // A name of nothing but blanks counts as no name.
        s.NameField()->setText(QStringLiteral("   "));
        emptyKey = LeftKey(s);
        // Goes past the disabled key, so the dialog's own check of the name is tested too.
        Command(s, ID_DONE);
        emptyStays = s.Result() == -1;
        // A separator would let the name lead out of the folder shown, here to its parent.
        s.NameField()->setText(QStringLiteral("..\\x.opml"));
        separatorKey = LeftKey(s);
        // ".." and the name of a folder here name no file to write.
        for (const char* folder : {"..", ".", "Sub", " Sub "}) {
            // " Sub " is refused like "Sub", which shows that blanks around the name do not hide
            // that it is a folder.
            s.NameField()->setText(QString::fromLatin1(folder));
            EXPECT_FALSE(LeftKey(s)) << folder;
            Command(s, ID_DONE);
            EXPECT_EQ(s.Result(), -1) << folder;
        }
        s.NameField()->setText(QStringLiteral("a.opml"));
        Command(s, ID_DONE);
        noStays = s.Result() == -1;
    });
    EXPECT_EQ(label, kFolder);
    EXPECT_FALSE(emptyKey);
    EXPECT_TRUE(emptyStays);
    EXPECT_FALSE(separatorKey);
    EXPECT_TRUE(noStays);
    // Six ID_DONE commands were sent, but only the last, for a.opml, got as far as the question;
    // the refused names raise no box. The ASSERT guards the index below.
    ASSERT_EQ(no.boxes.size(), 1);
    EXPECT_EQ(no.boxes[0].text, QStringLiteral("Are you sure you want to overwrite this file?"));
    // The mask keeps the low byte, which holds the button set and the icon, and leaves out flags
    // such as the default button.
    EXPECT_EQ(no.boxes[0].style & 0xFFu, MB_YESNO | MB_ICONQUESTION);

    CKFileDialog again(session.Registry(), CKFileDialog::ModeSaveAs, kFolder, QString(),
        QStringLiteral("a.opml"), QStringLiteral("opml"));
    // Set up while the first one is still in scope. ID_DONE below shows that the newer one gives
    // the answer.
    ScopedMessageBoxes yes(IDYES);
    EXPECT_EQ(Run<CKFileDialog>(again, [&](CKFileDialog& s) { Command(s, ID_DONE); }), ID_DONE);
    EXPECT_EQ(again.GetSelectedPath(), kFolder + QStringLiteral("\\a.opml"));
}

TEST_F(FileDialogTest, SelectFolderAndCancelClearTheResult)
{
    CKFileDialog screen(
        session.Registry(), CKFileDialog::ModeSelectFolder, kFolder, QString(), QString(), QString());
    EXPECT_EQ(Run<CKFileDialog>(screen,
                  [&](CKFileDialog& s) {
                      s.List()->SelectRow(2); // Sub, after Locked
                      Command(s, ID_DONE);
                  }),
        ID_DONE);
    // The folder selected in the list is the result, not the one whose contents are shown.
    EXPECT_EQ(screen.ResultFolder(), kFolder + QStringLiteral("\\Sub"));

    // Opened with both a folder and a name, so the empty values after Cancel show that they were
    // cleared and not merely never set.
    CKFileDialog cancelled(session.Registry(), CKFileDialog::ModeSaveAs, kFolder, QString(),
        QStringLiteral("x.opml"), QString());
    EXPECT_EQ(
        Run<CKFileDialog>(cancelled, [&](CKFileDialog& s) { Command(s, ID_CANCEL_KEY); }), ID_CANCEL_KEY);
    EXPECT_TRUE(cancelled.FileName().isEmpty());
    EXPECT_TRUE(cancelled.ResultFolder().isEmpty());
}

TEST_F(FileDialogTest, TheCardTakenOutWhileItIsShownFallsBackToTheRoot)
{
    Write(kCard + QStringLiteral("\\Show\\list.opml"));
    CKFileDialog screen(session.Registry(), CKFileDialog::ModeSelectFile, kCard + QStringLiteral("\\Show"),
        QString(), QString(), QStringLiteral("opml"));
    QStringList before;
    bool busyAfterRemoval = false;
    QString folderAfter;
    QStringList after;
    Run<CKFileDialog>(screen, [&](CKFileDialog& s) {
        before = Rows(s);
        // The files go first and the message follows, so that the dialog finds the card already
        // gone when it reacts.
        QDir(card.path()).removeRecursively();
        s.Dispatch(platform::WM_DEVICECHANGE, platform::DBT_DEVICEREMOVECOMPLETE, 0);
        // Read straight after the message: the dialog is still at work and shows it with the wait
        // cursor.
        busyAfterRemoval = s.IsBusyForTest() && WaitCursor::Count() > 0;
        // The folder and the rows are final only when the dialog is no longer busy, so they are
        // read after this wait.
        WaitUntil([&] { return !s.IsBusyForTest(); });
        folderAfter = s.CurrentFolder();
        after = Rows(s);
    });
    EXPECT_EQ(before, (QStringList {QStringLiteral(".."), QStringLiteral("list.opml")}));
    EXPECT_TRUE(busyAfterRemoval);
    EXPECT_EQ(folderAfter, QStringLiteral("\\"));
    EXPECT_FALSE(after.contains(QStringLiteral("Storage Card")));
    EXPECT_TRUE(after.contains(QStringLiteral("My Documents")));
    // Whatever raised the wait cursor's count has lowered it again, so no cursor stays behind.
    EXPECT_EQ(WaitCursor::Count(), 0);
}
