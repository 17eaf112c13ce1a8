// SPDX-License-Identifier: MIT
#include "AppFixture.h"

#include "screens/frame/CAboutDlg.h"
#include "ui/TextLabel.h"

#include <QTest>
#include <QTextBrowser>

using namespace ui;

// Runs the about screen on a shown device and collects its text, position and result, then checks
// the HTML of the page by itself. Run waits until the screen ends, so the start hook reads the
// screen and presses Escape from inside it.
class AboutScreen : public AppTest { };

TEST_F(AboutScreen, ShowsFourCentredLinesAndEscapeClosesItAsDone)
{
    ShownDevice shown;
    CAboutDlg about;
    QString text;
    int pictureTop = -1;
    ScopedStartHook hook([&](ScreenFrame& s) {
        text = about.Viewer()->toPlainText();
        pictureTop = about.Viewer()->geometry().top();
        QTest::keyClick(&s, Qt::Key_Escape);
        QApplication::processEvents();
        // A result of -1 means that Escape did not end the screen. Ending it with -2 keeps Run
        // from waiting on and makes the ID_DONE check fail.
        if (s.Result() == -1)
            s.EndScreen(-2);
    });
    EXPECT_EQ(about.Run(&shown), ID_DONE);
    EXPECT_EQ(pictureTop, 95);
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_EQ(lines[0].trimmed(), QStringLiteral("Podcasts"));
    EXPECT_EQ(lines[1].trimmed(), QStringLiteral("Version " PODCASTS_VERSION));
    EXPECT_FALSE(lines[2].trimmed().isEmpty());
    EXPECT_TRUE(lines[3].contains(QStringLiteral("Copyright")));

    const QString html = CAboutDlg::ContentHtml();
    EXPECT_TRUE(html.startsWith(
        QStringLiteral("<TABLE WIDTH='100%'>\t\t\t\t\t<TR><TD ALIGN=CENTER><font size='3'><b>Podcasts</b>")));
    EXPECT_EQ(html.count(QStringLiteral("<TD ALIGN=CENTER>")), 4);
    EXPECT_TRUE(html.endsWith(QStringLiteral("\t\t\t\t\t</TABLE>")));
}
