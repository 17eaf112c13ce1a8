// SPDX-License-Identifier: MIT
#include "CTobrinPlayerView.h"

#include "net/CConnectionManager.h"
#include "platform/MessageLoop.h"
#include "platform/Registry.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "screens/episodes/CEpisodeListDlg.h"
#include "screens/frame/PictureButton.h"
#include "screens/shared/ScreenFactory.h"
#include "screens/subscriptions/CChannelListDlg.h"
#include "screens/subscriptions/CEnterUrlDlg.h"
#include "session/Session.h"
#include "settings/StorageLocations.h"
#include "subscriptions/FeedLink.h"
#include "ui/DeviceTheme.h"
#include "ui/DeviceWindow.h"
#include "ui/ImageResource.h"
#include "ui/ScreenTemplates.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <array>
#include <cmath>
#include <utility>

using namespace ui;

namespace {

// What loading the settings store and the subscription file found damaged.
QString StartNotices(Session& session)
{
    QStringList notices;
    for (const QString& notice : {session.Registry().LoadNotice(), session.Subscriptions().LoadNotice()}) {
        if (!notice.isEmpty())
            notices << notice;
    }
    return notices.join(QStringLiteral("\r\n\r\n"));
}

constexpr int kTitle = platform::StringId::AppTitle;
constexpr int kBackgroundBitmap = 212;
constexpr int kFirstButtonBitmap = 201;
constexpr std::array<int, 4> kButtonNames = {platform::StringId::Podcast, platform::StringId::EpisodeList,
    platform::StringId::LastPodcasts, platform::StringId::Library};
constexpr int kPortraitBackgroundRow = 35;
constexpr int kLandscapeBackgroundRow = 126;

struct Place {
    int x;
    int y;
};
// The device's own layouts: a column on the portrait screen, two by two on
// the landscape one, each with the screen's margins around it.
constexpr Place kPortrait[4] = {{25, 13}, {25, 91}, {25, 169}, {25, 247}};
constexpr Place kLandscape[4] = {{7, 11}, {203, 11}, {7, 89}, {203, 89}};
// A row of four for a wide, low area, with the landscape grid's spacing.
constexpr Place kRow[4] = {{7, 11}, {203, 11}, {399, 11}, {595, 11}};
struct Arrangement {
    const Place* places;
    QSize block; // the buttons with their margins
};
constexpr Arrangement kArrangements[] = {
    {kPortrait, {240, 320}},
    {kLandscape, {400, 240}},
    {kRow, {792, 92}},
};
// A larger area gets larger buttons up to this, and more background around them.
constexpr qreal kLargestButtonScale = 2.0;

/// The button of a list screen's command; -1 for any other command.
int ButtonOf(int command)
{
    switch (command) {
    case ID_PODCAST:
        return 0;
    case ID_EPISODE_LIST:
        return 1;
    case ID_LAST_PODCASTS:
        return 2;
    case ID_LIBRARY:
        return 3;
    default:
        return -1;
    }
}

} // namespace

CTobrinPlayerView::CTobrinPlayerView(
    Session& session, ScreenFactory& screens, TouchFeedback& touch, QWidget* parent)
    : ScreenFrame(ScreenTemplates::kMainView, parent)
    , m_session(session)
    , m_touch(touch)
    , m_screens(&screens)
{
}

CTobrinPlayerView::~CTobrinPlayerView() { m_background.Destroy(); }

PictureButton* CTobrinPlayerView::Button(int index) const
{
    return index >= 0 && index < 4 ? m_buttons[size_t(index)] : nullptr;
}

bool CTobrinPlayerView::OnInitDialog()
{
    SetScreenTitle(this, kTitle);
    m_background.Create(kBackgroundBitmap);
    for (int i = 0; i < 4; ++i) {
        if (!m_buttons[size_t(i)])
            m_buttons[size_t(i)] = new PictureButton(kFirstButton + i, kFirstButtonBitmap + i, m_touch, this);
        // Drawn over the picture, so a screen reader needs it said too.
        const QString name = platform::Strings::Get(kButtonNames[size_t(i)]);
        m_buttons[size_t(i)]->SetLabel(name);
        m_buttons[size_t(i)]->setAccessibleName(name);
        m_buttons[size_t(i)]->show();
    }
    m_buttons[0]->setFocus(Qt::OtherFocusReason);
    m_focusIndex = 0;
    OnSize(width(), height());
    if (!m_session.Subscriptions().LoadTree()) {
        // Not even an empty subscription tree: the program cannot go on.
        if (QWidget* frame = ui::DeviceWindow::Of(this))
            platform::Messages::Post(HandleOf(frame), platform::WM_CLOSE, 0, 0);
    } else if (const QString notice = StartNotices(m_session); !notice.isEmpty()) {
        // Once the view shows, so the box has a screen under it.
        QTimer::singleShot(0, this,
            [this, notice] { ShowMessageBox(this, notice, platform::StringId::AppTitle, MB_ICONWARNING); });
    }
    return true;
}

bool CTobrinPlayerView::Portrait() const
{
    if (Device())
        return !Device()->IsLandscape();
    return window()->height() > window()->width();
}

void CTobrinPlayerView::OnSize(int, int)
{
    for (PictureButton* b : m_buttons) {
        if (!b)
            return;
    }
    const QList<QRect> places = ButtonPlaces(size(), Portrait());
    for (int i = 0; i < 4; ++i) {
        m_buttons[size_t(i)]->setGeometry(places[i]);
        m_buttons[size_t(i)]->update();
    }
}

QList<QRect> CTobrinPlayerView::ButtonPlaces(const QSize& area, bool portrait)
{
    // The arrangement whose block fits the area largest; on the device's own
    // screens that is the device's layout of the orientation, exactly.
    const Arrangement* best = portrait ? &kArrangements[0] : &kArrangements[1];
    qreal bestFit = 0;
    for (const Arrangement& a : kArrangements) {
        const qreal fit
            = qMin(qreal(area.width()) / a.block.width(), qreal(area.height()) / a.block.height());
        const bool own = a.places == (portrait ? kPortrait : kLandscape);
        if (fit > bestFit + 1e-9 || (own && fit >= bestFit - 1e-9)) {
            best = &a;
            bestFit = fit;
        }
    }
    // Never smaller than on the device, never so large that the buttons
    // stop looking like buttons.
    const qreal scale = qBound(1.0, bestFit, kLargestButtonScale);
    const QSizeF block = QSizeF(best->block) * scale;
    QPointF origin((area.width() - block.width()) / 2, (area.height() - block.height()) / 2);
    // The device's layouts leave more room below the buttons than above (or
    // the other way round); an area half as large again or more has them in
    // its middle, and in between they move there by degrees.
    const qreal gridTop = origin.y() + best->places[0].y * scale;
    const qreal gridHeight = (best->places[3].y + PictureButton::kHeight - best->places[0].y) * scale;
    const qreal toMiddle = qBound(0.0, (bestFit - 1) * 2, 1.0);
    origin.ry() += toMiddle * ((area.height() - gridHeight) / 2 - gridTop);
    QList<QRect> out;
    for (int i = 0; i < 4; ++i) {
        const QPointF at = origin + QPointF(best->places[i].x, best->places[i].y) * scale;
        out << QRect(qRound(at.x()), qRound(at.y()), qRound(PictureButton::kWidth * scale),
            qRound(PictureButton::kHeight * scale));
    }
    return out;
}

void CTobrinPlayerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ui::DeviceTheme::Window());
    if (!m_background.IsValid())
        return;
    const QRect target = rect();
    const QSizeF picture(m_background.Width(), m_background.Height());
    // The device's screens show a part of the picture at its own size; a
    // larger area shows it enlarged until it covers the whole area.
    const qreal scale = qMax(1.0, qMax(target.width() / picture.width(), target.height() / picture.height()));
    const QSizeF shown = QSizeF(target.size()) / scale;
    const qreal row = qMin(qreal(Portrait() ? kPortraitBackgroundRow : kLandscapeBackgroundRow),
        picture.height() - shown.height());
    // Drawn from a copy at about the enlarged size, so it stays as sharp as
    // at the device's; in half steps, so resizing keeps only a few copies.
    const qreal ratio = std::ceil(devicePixelRatioF() * scale * 2) / 2;
    const QPixmap pixmap = ui::ImageResource::Pixmap(kBackgroundBitmap, ratio);
    p.drawPixmap(
        QRectF(target), pixmap, QRectF(0, row * ratio, shown.width() * ratio, shown.height() * ratio));
    // The background picture is light; the dark scheme keeps only a trace of it.
    if (ui::DeviceTheme::CurrentScheme() == ui::DeviceTheme::Scheme::Dark) {
        QColor veil = ui::DeviceTheme::Window();
        veil.setAlpha(225);
        p.fillRect(target, veil);
    }
}

void CTobrinPlayerView::RestoreFocus()
{
    if (m_busy)
        return;
    const int index = m_focusIndex >= 1 && m_focusIndex <= 3 ? m_focusIndex : 0;
    if (PictureButton* b = Button(index))
        b->setFocus(Qt::OtherFocusReason);
}

void CTobrinPlayerView::focusInEvent(QFocusEvent* event)
{
    ScreenFrame::focusInEvent(event);
    RestoreFocus();
}

void CTobrinPlayerView::keyPressEvent(QKeyEvent* event)
{
    // The arrows move between the buttons, round the ends, in their order.
    int step = 0;
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Right)
        step = 1;
    else if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Left)
        step = -1;
    if (step == 0) {
        ScreenFrame::keyPressEvent(event);
        return;
    }
    int current = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_buttons[size_t(i)] && m_buttons[size_t(i)]->hasFocus())
            current = i;
    }
    if (PictureButton* b = Button((current + step + 4) % 4))
        b->setFocus(Qt::TabFocusReason);
    event->accept();
}

bool CTobrinPlayerView::OnNavigate(int command)
{
    // Exit is the frame's.
    if (command == ID_APP_EXIT)
        return false;
    NavigationLoop(command);
    return true;
}

bool CTobrinPlayerView::OnCommand(int id, int notifyCode, platform::LPARAM)
{
    if (id >= kFirstButton && id < kFirstButton + 4 && notifyCode == 0) {
        platform::Messages::Send(
            Handle(), platform::WM_COMMAND, platform::WPARAM(ID_PODCAST + id - kFirstButton), 0);
        return true;
    }
    switch (id) {
    case ID_OPTIONS:
        RunOptions();
        return true;
    case ID_UPDATE_ALL:
        RunUpdateAll();
        return true;
    case ID_APP_ABOUT:
        RunAbout();
        return true;
    case ID_DOWNLOADS:
        RunScreen(ID_DOWNLOADS, this);
        SetScreenTitle(this, kTitle);
        RestoreFocus();
        return true;
    default:
        return false;
    }
}

int CTobrinPlayerView::RunScreen(int command, QWidget* owner)
{
    // Each screen lives just for its run.
    std::unique_ptr<ScreenFrame> screen = m_screens->Create(command);
    if (!screen) {
        ScreenFactory::ReportMissing(owner);
        return -1;
    }
    return screen->Run(owner);
}

void CTobrinPlayerView::NavigationLoop(int command, const std::optional<QString>& enterUrl)
{
    m_busy = true;
    bool first = true;
    int current = command;
    // The list screen that ended with `current`; 0 while that is the view itself.
    int issuer = 0;
    for (;;) {
        if (current == ID_APP_EXIT) {
            QWidget* frame = ui::DeviceWindow::Of(this);
            platform::Messages::Post(HandleOf(frame), platform::WM_COMMAND, platform::WPARAM(ID_APP_EXIT), 0);
            break;
        }
        const int index = ButtonOf(current);
        if (index < 0)
            break; // Main, OK, Cancel, -1 and anything else lead back here
        std::unique_ptr<ScreenFrame> screen = m_screens->Create(current);
        if (!screen) {
            // The user stays where they were: on the list screen that asked
            // for it, else here.
            ScreenFactory::ReportMissing(this);
            current = std::exchange(issuer, 0);
            continue;
        }
        issuer = current;
        // Closing an episode list opened from here comes back here.
        if (auto* episodes = qobject_cast<CEpisodeListDlg*>(screen.get()))
            episodes->SetOpenedFromMainView(true);
        if (first) {
            if (auto* list = qobject_cast<CChannelListDlg*>(screen.get())) {
                if (enterUrl)
                    list->OpenEnterUrl(*enterUrl);
                if (!m_opmlFile.isEmpty())
                    list->ImportOpmlFile(std::exchange(m_opmlFile, QString()));
            }
        }
        first = false;
        current = screen->Run(this);
        m_focusIndex = index;
    }
    m_busy = false;
    SetScreenTitle(this, kTitle);
    RestoreFocus();
}

bool CTobrinPlayerView::OpenLink(const FeedLink& link)
{
    const QString where = QStringLiteral("CTobrinPlayerView::OpenLink");
    if (link.kind == FeedLink::Kind::OpmlFile) {
        // Kept until the channel list can import it, so a file handed over
        // while another screen is in front is not lost.
        m_opmlFile = link.target;
        platform::Trace::Tob(where, QStringLiteral("OPML file ") + link.target);
    } else if (link.kind != FeedLink::Kind::FeedUrl) {
        return true;
    }
    DeviceWindow* device = Device();
    // A message box or a pop-up menu in front is waited for.
    if (!device || device->ModalDepth() != device->ScreenCount())
        return false;
    QWidget* front = device->ForemostWindow();
    if (link.kind == FeedLink::Kind::OpmlFile) {
        if (device->ScreenCount() == 0) {
            NavigationLoop(ID_PODCAST);
            return true;
        }
        if (auto* list = qobject_cast<CChannelListDlg*>(front)) {
            list->ImportOpmlFile(std::exchange(m_opmlFile, QString()));
            return true;
        }
        return false;
    }
    if (link.target.size() > UrlSubscription::kMaxUrlLength) {
        // The entry field would cut it off: a shorter, different address.
        ShowMessageBox(front, UrlSubscription::UnsupportedUrlText(link.target), platform::StringId::AppTitle,
            MB_ICONERROR);
        return true;
    }
    if (device->ScreenCount() == 0) {
        NavigationLoop(ID_PODCAST, link.target);
        return true;
    }
    if (auto* list = qobject_cast<CChannelListDlg*>(front)) {
        list->OpenEnterUrl(link.target);
        return true;
    }
    if (auto* enter = qobject_cast<CEnterUrlDlg*>(front); enter && !enter->Subscription().IsBusy()) {
        enter->SetUrl(link.target);
        return true;
    }
    return false;
}

void CTobrinPlayerView::RunOptions()
{
    RunScreen(ID_OPTIONS, this);
    StorageLocations::CleanDownloadRoot(m_session.Settings());
    SetScreenTitle(this, kTitle);
    RestoreFocus();
}

void CTobrinPlayerView::RunUpdateAll()
{
    // Run over whichever window is active, as the frame's menu can ask for it any time.
    RunScreen(ID_UPDATE_ALL, Device() ? Device()->ForemostWindow() : this);
    SetScreenTitle(this, kTitle);
}

void CTobrinPlayerView::RunAbout()
{
    RunScreen(ID_APP_ABOUT, this);
    SetScreenTitle(this, kTitle);
    RestoreFocus();
}

void CTobrinPlayerView::OnDestroy()
{
    platform::Trace::Tob(QStringLiteral("CTobrinPlayerView::OnDestroy"), QStringLiteral("Quit"));
    m_session.Connections().StopWatching();
    platform::MessageLoop::PostQuit(0);
}
