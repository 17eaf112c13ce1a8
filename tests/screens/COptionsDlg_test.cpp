// SPDX-License-Identifier: MIT
#include "screens/settings/COptionsDlg.h"

#include "LibraryScreenFixture.h"

#include "platform/HostPath.h"
#include "ui/TextEntryField.h"
#include "ui/TextLabel.h"

#include <QComboBox>
#include <QTemporaryDir>

using namespace ui;

namespace {

// Every test opens the dialog through Run, whose lambda acts on the open screen and copies what it
// shows into locals; the checks on settings and message boxes come afterwards. A storage is known
// by the number in its row's item data: 0 for My Device, 1 for My Storage, 2 for Storage Card.
class OptionsDlgTest : public LibraryScreenTest {
protected:
    // Joins each row's text and number, as in "Storage Card=2", so that one comparison covers
    // order, wording and the number behind the row.
    static QStringList Rows(const COptionsDlg& s)
    {
        QStringList rows;
        for (int row = 0; row < s.List()->count(); ++row)
            rows << QStringLiteral("%1=%2").arg(s.List()->itemText(row)).arg(s.List()->itemData(row).toInt());
        return rows;
    }
    static void Command(ScreenFrame& s, int id) { s.Dispatch(platform::WM_COMMAND, platform::WPARAM(id), 0); }
    // Gives the setting and its backup the same start, so a test can tell that Done wrote both.
    void Choose(std::uint32_t location)
    {
        session.Settings().SetDefaultStorage(location);
        session.Settings().SetDefaultStorageBackup(location);
    }
};

} // namespace

TEST_F(OptionsDlgTest, TheRowsAreTheStoragesThereAndDoneTakesTheChoice)
{
    Choose(2);
    COptionsDlg screen(session);
    QStringList rows;
    int selected = -1;
    QString label;
    EXPECT_EQ(Run<COptionsDlg>(screen,
                  [&](COptionsDlg& s) {
                      rows = Rows(s);
                      selected = s.List()->currentIndex();
                      label = s.Label()->Text();
                      // Row 1 carries the number 1. As both settings start at 2, finding 1 in them
                      // later proves that Done stored this choice.
                      s.List()->setCurrentIndex(1);
                      Command(s, ID_DONE);
                  }),
        ID_DONE);
    EXPECT_EQ(rows,
        (QStringList {QStringLiteral("My Device=0"), QStringLiteral("My Storage=1"),
            QStringLiteral("Storage Card=2")}));
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(label, QStringLiteral("Download Storage:"));
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 1u);
    EXPECT_EQ(session.Settings().GetDefaultStorageBackup(), 1u);
    EXPECT_EQ(shown.ShownTitle(), QStringLiteral("Options"));
}

TEST_F(OptionsDlgTest, WithoutTheStoragesOnlyMyDeviceIsOfferedAndCancelChangesNothing)
{
    // Both optional storages go before the dialog is built, because its rows depend on what is
    // there when it opens.
    platform::Device::UnmapFolder(QStringLiteral("Storage Card"));
    QDir(card.path()).removeRecursively();
    device.RemoveFolder(QStringLiteral("\\My Storage"));
    Choose(2);
    COptionsDlg screen(session);
    QStringList rows;
    EXPECT_EQ(Run<COptionsDlg>(screen,
                  [&](COptionsDlg& s) {
                      rows = Rows(s);
                      Command(s, ID_CANCEL_KEY);
                  }),
        ID_CANCEL_KEY);
    EXPECT_EQ(rows, QStringList {QStringLiteral("My Device=0")});
    // The stored 2 survives Cancel even though no row stands for it.
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 2u);

    // The setting is still 2 here. Done without touching the list stores the number of the only
    // row, 0.
    COptionsDlg done(session);
    EXPECT_EQ(Run<COptionsDlg>(done, [&](COptionsDlg& s) { Command(s, ID_DONE); }), ID_DONE);
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 0u);
    EXPECT_EQ(session.Settings().GetDefaultStorageBackup(), 0u);
}

TEST_F(OptionsDlgTest, TheCardTakenOutWhileOpenLocksTheListAndIsRefused)
{
    Choose(0);
    COptionsDlg screen(session);
    ScopedMessageBoxes boxes;
    // Each of these starts at the opposite of what is expected, so a lambda that never ran could
    // not pass the test.
    bool enabledAfterRemoval = true;
    int selectedAfterRemoval = -1;
    bool stayed = false;
    bool enabledAfterArrival = false;
    int selectedAfterArrival = -1;
    Run<COptionsDlg>(screen, [&](COptionsDlg& s) {
        s.List()->setCurrentIndex(2);
        // The folder goes first, so that the card is already missing when the dialog hears of the
        // removal.
        QDir(card.path()).removeRecursively();
        s.Dispatch(platform::WM_DEVICECHANGE, platform::DBT_DEVICEREMOVECOMPLETE, 0);
        enabledAfterRemoval = s.List()->isEnabled();
        selectedAfterRemoval = s.List()->currentIndex();
        // The row of the card is still there: chosen while the card is out, it is refused.
        s.List()->setCurrentIndex(2);
        Command(s, ID_DONE);
        // A screen that has not ended has the result -1, so Done was refused.
        stayed = s.Result() == -1;
        // The folder is not put back: the message alone unlocks the list.
        s.Dispatch(platform::WM_DEVICECHANGE, platform::DBT_DEVICEARRIVAL, 0);
        enabledAfterArrival = s.List()->isEnabled();
        selectedAfterArrival = s.List()->currentIndex();
    });
    EXPECT_FALSE(enabledAfterRemoval);
    EXPECT_EQ(selectedAfterRemoval, 0);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text,
        QStringLiteral("Storage card is not inserted. \r\nPlease check the storage card."));
    // The style is masked because it may carry other bits besides the icon.
    EXPECT_EQ(boxes.boxes[0].style & MB_ICONERROR, MB_ICONERROR);
    EXPECT_TRUE(enabledAfterArrival);
    EXPECT_EQ(selectedAfterArrival, 0);
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 0u);
}

TEST_F(OptionsDlgTest, TheFolderFieldMovesMyStorageOrSaysWhyNot)
{
    QTemporaryDir elsewhere;
    const QString chosen = elsewhere.filePath(QStringLiteral("Podcasts"));
    ScopedMessageBoxes boxes;
    const QString before = platform::HostPath::Shown(QStringLiteral("\\My Storage"));
    COptionsDlg screen(session);
    QString shown;
    int resultAfterRefusal = 0;
    EXPECT_EQ(Run<COptionsDlg>(screen,
                  [&](COptionsDlg& s) {
                      // A failed ASSERT leaves only this lambda, not the whole test.
                      ASSERT_TRUE(s.Folder());
                      shown = s.Folder()->text();
                      // Inside the device: refused with the reason, the screen stays.
                      s.Folder()->setText(device.Root() + QStringLiteral("/Inside"));
                      Command(s, ID_DONE);
                      resultAfterRefusal = s.Result();
                      // The same screen takes a second Done, which shows that the refusal left it
                      // usable.
                      s.Folder()->setText(chosen);
                      Command(s, ID_DONE);
                  }),
        ID_DONE);
    EXPECT_EQ(shown, before);
    EXPECT_EQ(resultAfterRefusal, -1);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text,
        device.Root()
            + QStringLiteral(
                "/Inside and the device's own folder contain one another. Choose another folder."));
    // The first "Podcasts" is the chosen host folder, now standing for \My Storage; the second is
    // the folder asked for below it.
    EXPECT_EQ(platform::Device::ToHostPath(QStringLiteral("\\My Storage\\Podcasts")),
        chosen + QStringLiteral("/Podcasts"));
}
