// SPDX-License-Identifier: MIT
#include "CAboutDlg.h"

#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "screens/frame/VersionInfo.h"
#include "ui/ScreenTemplates.h"
#include "ui/TextLabel.h"

#include <QTextBrowser>

namespace {

constexpr int kPictureId = 1021;
// Top edge of the text viewer, in pixels: the picture is created from 15 to 85, so the text begins
// 10 below it.
constexpr int kViewerTop = 95;

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : ScreenFrame(ui::ScreenTemplates::kAbout, parent)
{
}

QString CAboutDlg::ContentHtml()
{
    QString version = platform::Strings::Get(platform::StringId::VersionFormat);
    version.replace(
        QLatin1String("%s"), VersionInfo::Get(QStringLiteral("ProductVersion")).replace(',', '.'));
    const QString line = QStringLiteral("\t\t\t\t\t<TR><TD ALIGN=CENTER><font size='3'>%1</font></TD></TR>");
    const QString bold
        = QStringLiteral("\t\t\t\t\t<TR><TD ALIGN=CENTER><font size='3'><b>%1</b></font></TD></TR>");
    // Each row fills its own copy of a template, so a percent sign in one value is never taken for
    // the next one's placeholder. Values are escaped first, so an ampersand or angle bracket shows
    // as text.
    return QStringLiteral("<TABLE WIDTH='100%'>")
        + bold.arg(platform::Strings::Get(platform::StringId::AppTitle).toHtmlEscaped())
        + bold.arg(version.toHtmlEscaped())
        + line.arg(VersionInfo::Get(QStringLiteral("CompanyName")).toHtmlEscaped())
        + line.arg(VersionInfo::Get(QStringLiteral("LegalCopyright")).toHtmlEscaped())
        + QStringLiteral("\t\t\t\t\t</TABLE>");
}

bool CAboutDlg::OnInitDialog()
{
    m_picture = new ui::TextLabel();
    m_picture->Create(this, QRect(0, 15, 190, 70), QString());
    SetControlId(m_picture, kPictureId);
    m_picture->SetBackground(241, ui::TextLabel::kCentre, false, false);
    m_picture->SetFont(0, 400);
    m_picture->SetText(QString());

    m_viewer = new QTextBrowser(this);
    m_viewer->setFrameShape(QFrame::NoFrame);
    // A clicked link must not replace the text, as the screen has no way to bring it back.
    m_viewer->setOpenLinks(false);
    m_viewer->setGeometry(0, kViewerTop, width(), qMax(0, height() - kViewerTop));
    m_viewer->clear();
    m_viewer->setHtml(ContentHtml());
    m_viewer->show();
    // Both controls exist from here on, so the layout can run; it replaces the provisional viewer
    // geometry set above.
    OnSize(ClientRect().width(), height());
    return true;
}

void CAboutDlg::OnSize(int width, int height)
{
    // A resize may come before OnInitDialog has made the controls.
    if (!m_picture || !m_viewer)
        return;
    FitControl(m_picture, 1, 5, 5, 0);
    // A height below 95 gives the viewer zero height, not a negative one: 80 - 95 = -15 becomes 0.
    m_viewer->setGeometry(0, kViewerTop, width, qMax(0, height - kViewerTop));
}

bool CAboutDlg::OnCommand(int id, int, platform::LPARAM)
{
    if (id == ui::ID_DONE || id == ui::IDCANCEL) { // Back is Done here
        // Both commands end the screen with the same result.
        EndScreen(ui::ID_DONE);
        return true;
    }
    return false;
}
