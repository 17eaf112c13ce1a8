// SPDX-License-Identifier: MIT
#include "CEditChannelDlg.h"

#include "episodes/EpisodeStateStore.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "session/Session.h"
#include "subscribe/UrlSubscription.h"
#include "subscriptions/Channel.h"
#include "subscriptions/ChannelEdit.h"
#include "ui/ScreenTemplates.h"
#include "ui/TextEntryField.h"
#include "ui/TextLabel.h"
#include "util/TextUtil.h"

using namespace ui;

namespace {

// Lets the user change a subscribed channel's title and feed address in two text fields and hands
// the result to ChannelEdit. SetChannel copies the id and texts, OnInitDialog puts them into the
// fields, and each change of text decides again whether Done is offered. Apply finds the channel
// by id, makes the edit and moves the episode states along with it. SetChannel has to come before
// the screen runs, because the fields are filled only in OnInitDialog.
constexpr int kMargin = 5;
constexpr int kRowHeight = 20;
constexpr int kTitleLabelTop = 5;
constexpr int kTitleEditTop = 28;
constexpr int kUrlLabelTop = 56;
constexpr int kUrlEditTop = 79;

} // namespace

CEditChannelDlg::CEditChannelDlg(Session& session, QWidget* parent)
    : ScreenFrame(ScreenTemplates::kEditChannel, parent)
    , m_session(session)
{
}

void CEditChannelDlg::SetChannel(const Channel* channel)
{
    // Only the id and copies of the texts are kept, not the pointer, because a reload may replace
    // the record while the screen is open. A null channel, or one without an entry, gives empty
    // fields, so Done starts disabled.
    m_channelId = channel ? channel->id : 0;
    m_initialTitle = channel && channel->entry ? channel->entry->title : QString();
    m_initialUrl = channel && channel->entry ? channel->entry->xmlUrl : QString();
}

bool CEditChannelDlg::OnInitDialog()
{
    // The controls are made once; a later run of this method only fills and fits them again.
    if (!m_title) {
        const auto label = [this](int id, int top, int text) {
            auto* made = new TextLabel();
            made->Create(this, QRect(0, top, width(), kRowHeight), QString());
            SetControlId(made, id);
            made->SetFont(9, 700);
            made->SetText(platform::Strings::Get(text));
            return made;
        };
        const auto field = [this](int id, int top, int length) {
            auto* made = new TextEntryField(this);
            SetControlId(made, id);
            made->setFont(CreateUiFont(9, 400));
            made->setMaxLength(length);
            made->setGeometry(0, top, width(), kRowHeight);
            made->show();
            return made;
        };
        m_titleLabel = label(kTitleLabelId, kTitleLabelTop, platform::StringId::EditChannelTitleLabel);
        m_title = field(kTitleEditId, kTitleEditTop, 32767);
        m_urlLabel = label(kUrlLabelId, kUrlLabelTop, platform::StringId::EditChannelUrlLabel);
        m_url = field(kUrlEditId, kUrlEditTop, UrlSubscription::kMaxUrlLength);
    }
    OnSize(ClientRect().width(), height());
    m_title->setText(m_initialTitle);
    m_url->setText(m_initialUrl);
    UpdateDoneKey();
    m_title->setFocus(Qt::OtherFocusReason);
    return false;
}

bool CEditChannelDlg::OnCommand(int id, int notifyCode, platform::LPARAM)
{
    switch (id) {
    case IDOK:
    case ID_DONE:
        Apply();
        return true;
    case ID_CANCEL_KEY:
        EndScreen(ID_CANCEL_KEY);
        return true;
    case kTitleEditId:
    case kUrlEditId:
        if (notifyCode == EN_CHANGE)
            UpdateDoneKey();
        return true;
    default:
        return false;
    }
}

void CEditChannelDlg::UpdateDoneKey()
{
    // Text of blanks only counts as empty, so a title of three spaces keeps Done disabled. The
    // trimming serves this test alone: Apply passes the texts on as typed.
    const bool done = !m_title->text().trimmed().isEmpty() && !m_url->text().trimmed().isEmpty();
    EnableSoftKeys(this, done, true);
    // Return in either field is the Done key.
    m_title->enterCommand = done ? ID_DONE : 0;
    m_url->enterCommand = done ? ID_DONE : 0;
}

void CEditChannelDlg::Apply()
{
    Channel* record = Channel::Find(m_session.Subscriptions().Channels(), m_channelId);
    if (!record) {
        // The channel went meanwhile (a reload): nothing left to edit.
        EndScreen(ID_CANCEL_KEY);
        return;
    }
    EpisodeStateStore& states = m_session.EpisodeStates();
    states.ReloadIfChanged();
    // Must be taken before the edit, which can change the address in *record that the key comes
    // from. MoveChannel below needs both the old and the new key.
    const QString statesBefore = EpisodeStateStore::ChannelKey(*record);
    const ChannelEditResult result = ChannelEdit::Apply(
        m_session.Subscriptions(), m_session.Settings(), record, m_title->text(), m_url->text());
    // The episode states are kept by feed address: they follow a move. The
    // channel is saved by then, so a failure to move them is told, not undone.
    if (result.outcome == ChannelEditResult::Outcome::Changed
        && !states.MoveChannel(statesBefore, EpisodeStateStore::ChannelKey(*record)))
        ShowMessageBox(this,
            FormatText(
                platform::Strings::Get(platform::StringId::EpisodeStatesNotSaved), {states.SaveProblem()}),
            platform::StringId::AppTitle, MB_ICONERROR);
    // An edit that changes nothing closes the screen like a successful one, and so does a saved
    // edit whose states could not be moved.
    if (result.outcome == ChannelEditResult::Outcome::Changed
        || result.outcome == ChannelEditResult::Outcome::Unchanged) {
        EndScreen(ID_DONE);
        return;
    }
    ShowMessageBox(this, ChannelEdit::Text(result, [](const QString& path) { return path; }),
        platform::StringId::AppTitle, MB_ICONERROR);
    // After a refusal the fields keep what was typed, so the user can correct it and press Done
    // again.
    m_title->setFocus(Qt::OtherFocusReason);
}

void CEditChannelDlg::OnSize(int, int)
{
    // A resize can arrive before OnInitDialog has made the controls.
    if (!m_title)
        return;
    for (QWidget* control : {static_cast<QWidget*>(m_titleLabel), static_cast<QWidget*>(m_title),
             static_cast<QWidget*>(m_urlLabel), static_cast<QWidget*>(m_url)})
        FitControl(control, 1, kMargin, kMargin, 0);
}
