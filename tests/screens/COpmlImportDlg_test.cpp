// SPDX-License-Identifier: MIT
#include "screens/search/COpmlImportDlg.h"

#include "LibraryScreenFixture.h"
#include "QueryMenuClose.h"

#include "helpers/LoopbackServer.h"
#include "helpers/WaitUntil.h"
#include "net/CConnectionManager.h"
#include "platform/FileSystem.h"
#include "subscriptions/Channel.h"
#include "subscriptions/ChannelEntry.h"
#include "ui/RealPopup.h"
#include "ui/TextEntryField.h"

#include <QTest>

using namespace ui;

namespace {

// Builds a small feed with one item. The title is put in without escaping, so it must hold no
// markup; the route below passes only word characters.
std::string Rss(const std::string& title)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title
        + "</title><item><title>One</title></item></channel></rss>";
}

// Serves one OPML document and the feeds it names from a local server, on top of the library
// screen fixture. A test passes Run a function that drives the import screen with Search, Add and
// Command, while other handles a further screen opened on the way. Added channels stay pending in
// the screen's Import() until SubscribePending puts them into the model.
class OpmlImportDlgTest : public LibraryScreenTest {
protected:
    void SetUp() override
    {
        LibraryScreenTest::SetUp();
        ASSERT_TRUE(model.LoadTree(QString()));
        // The document is built when a request arrives, not here, because it contains the server's
        // address and the server is started further down.
        server.Http().Get("/list.opml", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(Document(), "text/x-opml");
        });
        // The last part of the path becomes the feed's title, so /feeds/beta answers with a feed
        // called beta.
        server.Http().Get(R"(/feeds/(\w+))", [](const httplib::Request& q, httplib::Response& r) {
            r.set_content(Rss(q.matches[1]), "application/rss+xml");
        });
        ASSERT_TRUE(server.Start());
        screens.Set([](int command) -> std::unique_ptr<ScreenFrame> {
            if (command == ui::ID_RESULT_PROPERTIES)
                return std::make_unique<PropertiesScreen>();
            return nullptr;
        });
    }
    void TearDown() override { LibraryScreenTest::TearDown(); }
    // Gives three rows in document order: 0 is Alpha, taken out of its folder, 1 is Beta, and 2 is
    // Alpha again with the address of row 0. The folder gets no row. Tests rely on these numbers.
    std::string Document() const
    {
        const std::string base = server.Url(QString()).toStdString();
        const auto channel = [&](const char* text, const char* path) {
            return "<outline type=\"rss\" text=\"" + std::string(text) + "\" xmlUrl=\"" + base + path
                + "\"/>";
        };
        return "<?xml version=\"1.0\"?><opml version=\"2.0\"><head/><body><outline text=\"Folder\">"
            + channel("Alpha", "/feeds/alpha") + "</outline>" + channel("Beta", "/feeds/beta")
            + channel("Alpha again", "/feeds/alpha") + "</body></opml>";
    }
    static void Command(ScreenFrame& s, int id) { s.Dispatch(platform::WM_COMMAND, platform::WPARAM(id), 0); }
    // Returns whether the import came to rest, not whether it found anything; an empty or missing
    // file also counts as finished. Callers assert the result before they touch the rows.
    static bool Search(COpmlImportDlg& s, const QString& url)
    {
        s.Edit()->setFocus();
        s.Edit()->setText(url);
        Command(s, ui::ID_SEARCH);
        return WaitUntil([&] { return !s.Import().IsBusy(); });
    }
    // The row is selected first because the command does not carry it. True means only that the
    // work has ended: a refused duplicate returns true as well.
    static bool Add(COpmlImportDlg& s, int row)
    {
        s.List()->setFocus();
        s.List()->SelectRow(row);
        Command(s, ui::ID_ADD);
        return WaitUntil([&] { return !s.Import().IsBusy(); });
    }
    // Joins text and picture number, so "Beta 1" is an added row and "Beta 0" one that is not.
    static QStringList Rows(const COpmlImportDlg& s)
    {
        QStringList rows;
        for (int row = 0; row < s.List()->RowCount(); ++row)
            rows << QStringLiteral("%1 %2").arg(s.List()->RowText(row)).arg(s.List()->RowImage(row));
        return rows;
    }
    static QStringList Texts(const ScopedMessageBoxes& boxes)
    {
        QStringList texts;
        for (const auto& box : boxes.boxes)
            texts << box.text;
        return texts;
    }

    LoopbackServer server;
};

class OpmlImportMenuClose : public OpmlImportDlgTest,
                            public testing::WithParamInterface<FieldListMenuClose> { };

} // namespace

// Closing the menu gives the focus back to the field or the list, whose
// handler may put up a new bar while the old bar's menu is still returning.
TEST_P(OpmlImportMenuClose, TheScreenSurvivesEveryCloseOfItsMenuAndKeepsTheAddedChannel)
{
    const FieldListMenuClose c = GetParam();
    COpmlImportDlg screen(session, screens);
    ScopedMessageBoxes boxes(IDYES); // keep the added channel on Cancel
    QueryMenuClose menu;
    QString cache;
    int propertiesShown = 0;
    // Set before Run, since the properties screen opens while Run is still active. Ending it at
    // once returns control to the menu case.
    other = [&](ScreenFrame& p) {
        ++propertiesShown;
        p.EndScreen(IDOK);
    };
    const int result = Run<COpmlImportDlg>(screen, [&](COpmlImportDlg& s) {
        ASSERT_TRUE(Search(s, server.Url(QStringLiteral("/list.opml"))));
        ASSERT_TRUE(Add(s, 1));
        ASSERT_EQ(s.Import().PendingCount(), 1);
        // Copied now because the menu may end the screen.
        cache = s.Import().Pending().front()->CachePath();
        menu.Run(shown, s, c);
    });
    EXPECT_EQ(result, c.endsWith);
    menu.Expect(c);
    EXPECT_EQ(propertiesShown, c.command == ui::ID_RESULT_PROPERTIES ? 1 : 0);
    // Nothing here calls SubscribePending, so the channel must still be pending however the menu
    // was closed.
    EXPECT_EQ(screen.Import().PendingCount(), 1);
    EXPECT_TRUE(platform::FileSystem::IsFile(cache));
}

INSTANTIATE_TEST_SUITE_P(Closes, OpmlImportMenuClose,
    testing::ValuesIn(FieldListMenuCloses(ui::ID_RESULT_PROPERTIES)),
    FieldListMenuCloseName<testing::TestParamInfo<FieldListMenuClose>>);

TEST_F(OpmlImportDlgTest, PropertiesSummariseTheDescriptionAsTheChannelListDoes)
{
    // The description is escaped twice over in effect: the XML reader turns it into "<b>Bold</b> "
    // and 400 letters, and the tags then have to be removed as markup. The row is not added, so no
    // feed is needed at its address.
    Write(QStringLiteral("\\My Documents\\Podcasts\\described.opml"),
        "<?xml version=\"1.0\"?><opml version=\"2.0\"><head/><body><outline type=\"rss\" text=\"Gamma\" "
        "xmlUrl=\"http://127.0.0.1:1/g\" description=\"&lt;b&gt;Bold&lt;/b&gt; "
            + QByteArray(400, 'd') + "\"/></body></opml>");
    COpmlImportDlg screen(session, screens);
    QStringList properties;
    other = [&](ScreenFrame& p) {
        // Take the texts before EndScreen, while the properties screen is still up.
        if (auto* props = qobject_cast<PropertiesScreen*>(&p))
            properties = props->Texts();
        p.EndScreen(IDOK);
    };
    Run<COpmlImportDlg>(screen, [&](COpmlImportDlg& s) {
        ASSERT_TRUE(Search(s, QStringLiteral("file://\\My Documents\\Podcasts\\described.opml")));
        s.List()->SelectRow(0);
        Command(s, ui::ID_RESULT_PROPERTIES);
        Command(s, ID_CANCEL_KEY);
    });
    // Markup removed, 300 characters and an ellipsis.
    EXPECT_TRUE(
        properties.contains(QStringLiteral("Bold ") + QString(295, QLatin1Char('d')) + QStringLiteral("...")))
        << properties.join(QLatin1Char('|')).toStdString();
}

TEST_F(OpmlImportDlgTest, SearchListsTheChannelsAndAddFetchesEachOnceThenDoneSubscribes)
{
    COpmlImportDlg screen(session, screens);
    ScopedMessageBoxes boxes;
    int startMenu = 0;
    bool searchAtStart = true;
    QStringList rows;
    int listMenu = 0;
    bool addOnAdded = true;
    QStringList properties;
    other = [&](ScreenFrame& p) {
        if (auto* props = qobject_cast<PropertiesScreen*>(&p))
            properties = props->Texts();
        p.EndScreen(IDOK);
    };
    const int result = Run<COpmlImportDlg>(screen, [&](COpmlImportDlg& s) {
        // The menu and key are read at three points, before the search, after it and after an add,
        // because a later step replaces the state.
        startMenu = s.MenuNumber();
        searchAtStart = s.MenuBar()->IsKeyEnabled(0);
        ASSERT_TRUE(Search(s, server.Url(QStringLiteral("/list.opml"))));
        listMenu = s.MenuNumber();
        ASSERT_TRUE(Add(s, 0));
        // Row 0 is still selected and now added, so its add key must be off.
        addOnAdded = s.MenuBar()->IsKeyEnabled(0);
        // Duplicates are found by address, not by title. The row is refused with a message and
        // keeps picture 0, while Beta after it can still be added.
        ASSERT_TRUE(Add(s, 2)); // the same address under another title
        ASSERT_TRUE(Add(s, 1));
        rows = Rows(s);
        s.List()->SelectRow(1);
        // Row 1 is Beta, so the properties must show the address of its feed.
        Command(s, ui::ID_RESULT_PROPERTIES);
        Command(s, ID_DONE);
    });
    EXPECT_EQ(result, ID_DONE);
    EXPECT_EQ(startMenu, COpmlImportDlg::kSearchMenu);
    EXPECT_FALSE(searchAtStart); // "http://" alone
    EXPECT_EQ(listMenu, COpmlImportDlg::kAddMenu);
    EXPECT_FALSE(addOnAdded);
    EXPECT_EQ(rows,
        (QStringList {QStringLiteral("Alpha 1"), QStringLiteral("Beta 1"), QStringLiteral("Alpha again 0")}));
    EXPECT_EQ(Texts(boxes),
        (QStringList {QStringLiteral("\"Alpha\" added."),
            QStringLiteral("This channel (URL) already exists."), QStringLiteral("\"Beta\" added.")}));
    ASSERT_GE(properties.size(), 4);
    EXPECT_TRUE(properties.contains(server.Url(QStringLiteral("/feeds/beta"))));
    EXPECT_TRUE(model.Channels().empty()); // not before the caller subscribes them
    // Does the caller's part by hand. Done only ends the screen; the two pending channels reach
    // the model here, and their cached files must still exist afterwards.
    const OpmlWebImport::Outcome outcome = screen.Import().SubscribePending();
    EXPECT_EQ(outcome.added, 2);
    EXPECT_EQ(outcome.text, QStringLiteral("\"2\" channel(s) added."));
    ASSERT_EQ(model.Channels().size(), 2u);
    EXPECT_TRUE(platform::FileSystem::IsFile(model.Channels()[0]->CachePath()));
}

TEST_F(OpmlImportDlgTest, CancelAsksAboutTheAddedChannelsAndNoDeletesTheirFiles)
{
    // Both answers use the same session. The second round can add Beta again because neither round
    // subscribes it.
    for (const int answer : {IDNO, IDYES}) {
        COpmlImportDlg screen(session, screens);
        ScopedMessageBoxes boxes(answer);
        QString cache;
        const int result = Run<COpmlImportDlg>(screen, [&](COpmlImportDlg& s) {
            ASSERT_TRUE(Search(s, server.Url(QStringLiteral("/list.opml"))));
            ASSERT_TRUE(Add(s, 1));
            ASSERT_EQ(s.Import().PendingCount(), 1);
            cache = s.Import().Pending().front()->CachePath();
            Command(s, ID_CANCEL_KEY);
        });
        EXPECT_EQ(result, ID_CANCEL_KEY);
        // One box for the add and one for the question. The count is asserted because index 1 is
        // read next.
        ASSERT_EQ(boxes.boxes.size(), 2);
        EXPECT_EQ(boxes.boxes[1].text,
            QStringLiteral("\"1\" feed(s) exist for adding.\r\nClick Yes to add channels"));
        // The mask leaves out other style bits, such as an icon, and checks only the buttons.
        EXPECT_EQ(boxes.boxes[1].style & MB_YESNO, MB_YESNO);
        EXPECT_EQ(screen.Import().PendingCount(), answer == IDYES ? 1 : 0);
        // The file follows the pending channel: kept on Yes, deleted on No.
        EXPECT_EQ(platform::FileSystem::IsFile(cache), answer == IDYES) << answer;
    }
}

TEST_F(OpmlImportDlgTest, AFileUrlIsReadWithoutNetworkAndBackspaceLeaves)
{
    Write(QStringLiteral("\\Home2\\list.opml"), QByteArray::fromStdString(Document()));
    Write(QStringLiteral("\\Home2\\empty.opml"), "<opml version=\"1.0\"><body/></opml>");
    COpmlImportDlg screen(session, screens);
    ScopedMessageBoxes boxes;
    QStringList rows;
    bool listEnabledWhenEmpty = true;
    // Taken before the run and compared after it, so a single request to the server would fail the
    // test, even though the listed feeds live there.
    const int hitsBefore = server.Hits();
    const int result = Run<COpmlImportDlg>(screen, [&](COpmlImportDlg& s) {
        ASSERT_TRUE(Search(s, QStringLiteral("file://\\Home2\\empty.opml")));
        // Read straight after the empty file, since the last search fills the list again.
        listEnabledWhenEmpty = s.List()->isEnabled();
        // The scheme is accepted in capitals too. The error must leave the screen usable, as the
        // next search has to list its rows.
        ASSERT_TRUE(Search(s, QStringLiteral("FILE://\\Home2\\missing.opml")));
        ASSERT_TRUE(Search(s, QStringLiteral("file://\\Home2\\list.opml")));
        rows = Rows(s);
        // Nothing was added, so Backspace leaves without a question and only the two search
        // messages are recorded.
        QTest::keyClick(s.List(), Qt::Key_Backspace);
    });
    EXPECT_EQ(result, ID_CANCEL_KEY);
    EXPECT_EQ(server.Hits(), hitsBefore);
    EXPECT_FALSE(listEnabledWhenEmpty);
    EXPECT_EQ(
        Texts(boxes), (QStringList {QStringLiteral("No matches found."), QStringLiteral("File not found.")}));
    EXPECT_EQ(rows.size(), 3);
}
