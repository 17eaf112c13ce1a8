// SPDX-License-Identifier: MIT
// The OPML screens together: an export through the chooser imported back
// through the source choice and the chooser, and pictures of the chooser,
// the web import with its results and the Options screen, into the build
// folder or PODCASTS_SCREENSHOT_DIR when set.
#include "LibraryScreenFixture.h"

#include "helpers/WaitUntil.h"
#include "platform/FileSystem.h"
#include "platform/HostPath.h"
#include "screens/search/COpmlImportDlg.h"
#include "screens/settings/COptionsDlg.h"
#include "screens/shared/CKFileDialog.h"
#include "screens/subscriptions/CChannelListDlg.h"
#include "screens/subscriptions/CImportSourceDlg.h"
#include "subscriptions/Channel.h"
#include "subscriptions/ChannelEntry.h"
#include "subscriptions/OpmlImport.h"
#include "ui/TextEntryField.h"

#include <QListWidget>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace ui;

namespace {

// A variable that is set but empty counts as unset. The folder is created with its parents if
// needed; a failure to create it shows up when a picture is saved.
QString ShotDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("PODCASTS_SCREENSHOT_DIR")
        ? QDir::currentPath() + QStringLiteral("/screenshots")
        : qEnvironmentVariable("PODCASTS_SCREENSHOT_DIR");
    QDir().mkpath(dir);
    return dir;
}

// Adds to the library fixture a home folder of the test's own and the screens that an import or
// export opens from the channel list.
class OpmlScreensTest : public LibraryScreenTest {
protected:
    void SetUp() override
    {
        // Has to come first: the base class installs its own screen factory, which the one below
        // replaces.
        LibraryScreenTest::SetUp();
        // The choosers start in the home folder: a folder of the test's own.
        platform::Device::MapFolder(platform::Device::kHomeFolder, home.path());
        ASSERT_TRUE(model.LoadTree(QString()));
        screens.Set([this](int command) -> std::unique_ptr<ScreenFrame> {
            switch (command) {
            case ui::ID_OPML_IMPORT:
                return std::make_unique<CImportSourceDlg>();
            // Import and export share the one chooser class; the tests tell the two uses apart by
            // its Mode().
            case CImportSourceDlg::kSelectFile:
            case ui::ID_OPML_EXPORT:
                return std::make_unique<CKFileDialog>(session.Registry());
            case CImportSourceDlg::kEnterUrl:
                return std::make_unique<COpmlImportDlg>(session, screens);
            default:
                return nullptr;
            }
        });
    }
    void TearDown() override
    {
        platform::Device::UnmapFolder(platform::Device::kHomeFolder);
        LibraryScreenTest::TearDown();
    }
    // Draws the window at twice its size in pixels with a matching pixel ratio, so the layout
    // stays the same and only the detail grows: a 240x372 window gives a 480x744 picture. Pending
    // events are handled first so that the picture shows the current state.
    QImage Grab()
    {
        QApplication::processEvents();
        QPixmap pixmap(shown.size() * 2);
        pixmap.setDevicePixelRatio(2);
        shown.render(&pixmap);
        return pixmap.toImage();
    }
    static void Command(ScreenFrame& s, int id) { s.Dispatch(platform::WM_COMMAND, platform::WPARAM(id), 0); }
    // One "title address" line for each channel, in the store's order, so comparing two lists also
    // catches a changed order.
    QStringList Subscribed() const
    {
        QStringList list;
        for (const auto& c : model.Channels())
            list << c->entry->title + QLatin1Char(' ') + c->entry->xmlUrl;
        return list;
    }

    // Two channels, one at the top and one in a folder, with what a round trip could lose: an
    // escaped &, a UTF-8 é, and a title that differs from its text.
    static inline const QByteArray kList
        = "<?xml version=\"1.0\"?><opml version=\"2.0\"><head/><body>"
          "<outline text=\"News &amp; Views\" type=\"rss\" "
          "xmlUrl=\"http://127.0.0.1:1/news.rss\" htmlUrl=\"http://127.0.0.1:1/\"/>"
          "<outline text=\"Talk\"><outline title=\"Caf\xc3\xa9\" text=\"x\" "
          "type=\"rss\" xmlUrl=\"http://127.0.0.1:1/cafe.rss\"/></outline>"
          "</body></opml>";
    QTemporaryDir home;
};

} // namespace

TEST_F(OpmlScreensTest, AnExportThroughTheChooserImportsBackUnchanged)
{
    Write(QStringLiteral("\\My Documents\\start.opml"), kList);
    // Imports without any screen, to have something to export. The folder "Talk" isn't counted, so
    // the two channels give 2.
    ASSERT_EQ(
        OpmlImport::FromFile(session.Subscriptions(), QStringLiteral("\\My Documents\\start.opml")).added, 2);
    const QStringList before = Subscribed();
    // Lives through both halves of the test, so the export's box is number 0 and the import's is
    // number 1.
    ScopedMessageBoxes boxes;
    QImage chooser;
    QString chooserTitle;
    // Run calls this for each screen opened on top of the list. When saving, it takes the
    // chooser's picture and accepts the offered name; when opening, it selects the exported file
    // by name first.
    other = [&](ScreenFrame& s) {
        auto* dialog = qobject_cast<CKFileDialog*>(&s);
        if (!dialog)
            return;
        chooserTitle = shown.ShownTitle();
        if (dialog->Mode() == CKFileDialog::ModeSaveAs) {
            chooser = Grab();
            Command(s, ID_DONE); // export.opml, as offered
        } else {
            for (int row = 0; row < dialog->List()->RowCount(); ++row) {
                if (dialog->List()->RowText(row) == QLatin1String("export.opml"))
                    dialog->List()->SelectRow(row);
            }
            Command(s, ID_DONE);
        }
    };
    {
        CChannelListDlg list(session, current, screens);
        Run<CChannelListDlg>(list, [&](CChannelListDlg& s) { Command(s, ui::ID_OPML_EXPORT); });
    }
    EXPECT_EQ(chooserTitle, QStringLiteral("Export OPML"));
    ASSERT_EQ(boxes.boxes.size(), 1);
    // The chooser starts in \Home, which is mapped to the temporary folder, so the same file is
    // also looked for on the host below.
    const QString exported = QStringLiteral("\\Home\\export.opml");
    EXPECT_EQ(boxes.boxes[0].text,
        exported + QStringLiteral("\r\n(") + platform::HostPath::Shown(exported)
            + QStringLiteral(")\r\ncreated."));
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/export.opml")));
    EXPECT_TRUE(chooser.save(ShotDir() + QStringLiteral("/opml-chooser.png")));

    model.Reset();
    // Without its file the store loads empty, so the channels found later can only come from the
    // import.
    ASSERT_TRUE(platform::FileSystem::DeleteFile(session.Settings().GetSubscriptionFilePath()));
    ASSERT_TRUE(model.LoadTree(QString()));
    ASSERT_TRUE(model.Channels().empty());
    QString sourceTitle;
    // The capture copies the earlier handler before the assignment replaces it. Calling `other` by
    // reference instead would make this handler call itself without end.
    other = [&, previous = other](ScreenFrame& s) {
        if (qobject_cast<CImportSourceDlg*>(&s)) {
            sourceTitle = shown.ShownTitle();
            // Return takes the row the list starts on, which leads to the file chooser.
            QTest::keyClick(static_cast<CImportSourceDlg&>(s).List(), Qt::Key_Return);
            return;
        }
        previous(s);
    };
    {
        CChannelListDlg list(session, current, screens);
        Run<CChannelListDlg>(list, [&](CChannelListDlg& s) {
            Command(s, ui::ID_OPML_IMPORT);
            // The command returns only after the screens it opened have ended, so the list can be
            // checked straight away.
            EXPECT_EQ(s.List()->RowCount(), 2);
        });
    }
    EXPECT_EQ(sourceTitle, QStringLiteral("Import OPML"));
    EXPECT_EQ(chooserTitle, QStringLiteral("Import OPML"));
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("\"2\" channel(s) added."));
    EXPECT_EQ(Subscribed(), before);
}

TEST_F(OpmlScreensTest, TheWebImportWithResultsAndTheOptionsScreenAreDrawn)
{
    Write(QStringLiteral("\\My Documents\\Podcasts\\list.opml"), kList);
    ScopedMessageBoxes boxes;
    QImage web;
    COpmlImportDlg import(session, screens);
    // The picture is taken inside the body because Run cancels the screen once the body returns.
    // If the row count is wrong, the ASSERT leaves the body early, the image stays null and saving
    // it fails too.
    Run<COpmlImportDlg>(import, [&](COpmlImportDlg& s) {
        s.Edit()->setText(QStringLiteral("file://\\My Documents\\Podcasts\\list.opml"));
        Command(s, ui::ID_SEARCH);
        ASSERT_EQ(s.List()->RowCount(), 2);
        web = Grab();
    });
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_TRUE(web.save(ShotDir() + QStringLiteral("/opml-web-import.png")));

    QImage options;
    COptionsDlg screen(session);
    Run<COptionsDlg>(screen, [&](COptionsDlg&) { options = Grab(); });
    EXPECT_TRUE(options.save(ShotDir() + QStringLiteral("/options.png")));
}

namespace {

// One picked file and the box expected for it. The name becomes part of the test's name, so it may
// hold only letters, digits and underscores.
struct ScreenImportCase {
    const char* name;
    QByteArray file;
    QString text; ///< of the box
    bool error; ///< an error icon rather than an information one
};

// GoogleTest finds this by the argument's type and prints the case's name instead of the bytes of
// the struct.
void PrintTo(const ScreenImportCase& c, std::ostream* os) { *os << c.name; }

QByteArray Opml(const QByteArray& body)
{
    return "<?xml version=\"1.0\"?><opml version=\"2.0\"><head/><body>" + body + "</body></opml>\n";
}

// The 300 levels are never closed, so the file is also malformed at its end. The case expects the
// message about depth rather than the one about damage, and the channel at the bottom isn't added.
QByteArray NestedTooDeep()
{
    QByteArray nested;
    for (int i = 0; i < 300; ++i)
        nested += "<outline title=\"Level " + QByteArray::number(i) + "\">";
    return Opml(nested + "<outline title=\"Bottom\" xmlUrl=\"http://127.0.0.1:1/bottom\"/>");
}

class OpmlScreensImport : public OpmlScreensTest, public testing::WithParamInterface<ScreenImportCase> { };

} // namespace

// The box after "Select OPML file" says what happened to the file, never
// "all added" for a file that could not be read whole or holds no channel.
TEST_P(OpmlScreensImport, TheResultSaysWhatHappenedToTheFile)
{
    const ScreenImportCase& c = GetParam();
    Write(QStringLiteral("\\Home\\picked.opml"), c.file); // where the chooser starts
    ScopedMessageBoxes boxes;
    // Return on the source choice opens the chooser, which comes back here as the next screen and
    // has the file selected by name.
    other = [&](ScreenFrame& s) {
        if (auto* source = qobject_cast<CImportSourceDlg*>(&s)) {
            QTest::keyClick(source->List(), Qt::Key_Return);
        } else if (auto* dialog = qobject_cast<CKFileDialog*>(&s)) {
            for (int row = 0; row < dialog->List()->RowCount(); ++row) {
                if (dialog->List()->RowText(row) == QLatin1String("picked.opml"))
                    dialog->List()->SelectRow(row);
            }
            Command(s, ID_DONE);
        }
    };
    {
        CChannelListDlg list(session, current, screens);
        Run<CChannelListDlg>(list, [&](CChannelListDlg& s) { Command(s, ui::ID_OPML_IMPORT); });
    }
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, c.text);
    // The two checks together require one icon and rule out the other, so a box with neither
    // fails.
    EXPECT_EQ((boxes.boxes[0].style & MB_ICONERROR) == MB_ICONERROR, c.error);
    EXPECT_EQ((boxes.boxes[0].style & MB_ICONINFORMATION) == MB_ICONINFORMATION, !c.error);
}

// The icon depends on whether anything was added. "damaged" loses only its closing body tag, after
// a complete channel, so it reports 1 added with an information icon; "damaged_before_any_channel"
// breaks off inside its first outline, so nothing is added and it is an error. In
// "skipped_addresses" the https address is added, while the javascript and file ones make up the 2
// skipped.
INSTANTIATE_TEST_SUITE_P(Files, OpmlScreensImport,
    testing::Values(
        ScreenImportCase {"damaged",
            Opml("<outline title=\"One\" xmlUrl=\"http://127.0.0.1:1/one\"/>").replace("</body>", ""),
            QStringLiteral("\"1\" channel(s) added.\r\n"
                           "The OPML file is damaged: the channels after the damage could not be read."),
            false},
        ScreenImportCase {"damaged_before_any_channel",
            "<?xml version=\"1.0\"?><opml><head/><body><outline ti",
            QStringLiteral("The OPML file is damaged: the channels after the damage could not be read."),
            true},
        ScreenImportCase {"nested_too_deep", NestedTooDeep(),
            QStringLiteral(
                "The OPML file is nested too deep: the channels in its deepest folders could not be read."),
            true},
        ScreenImportCase {"no_channels",
            Opml("<outline title=\"Folder\"><outline title=\"Empty\"/></outline>"),
            QStringLiteral("The OPML file holds no channels."), true},
        ScreenImportCase {"skipped_addresses",
            Opml("<outline title=\"Web\" xmlUrl=\"https://127.0.0.1:1/web\"/>"
                 "<outline title=\"Script\" xmlUrl=\"javascript:alert(1)\"/>"
                 "<outline title=\"Local\" xmlUrl=\"file:///etc/passwd\"/>"),
            QStringLiteral("\"1\" channel(s) added.\r\n"
                           "\"2\" channel(s) skipped: only http and https addresses are imported."),
            false}),
    [](const testing::TestParamInfo<ScreenImportCase>& info) { return std::string(info.param.name); });
