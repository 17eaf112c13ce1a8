// SPDX-License-Identifier: MIT
#include "CEnterUrlDlg.h"

#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "session/Session.h"
#include "subscriptions/Channel.h"
#include "ui/InputPanel.h"
#include "ui/ScreenTemplates.h"
#include "ui/TextEntryField.h"
#include "ui/TextLabel.h"

#include <QEvent>
#include <QKeyEvent>
#include <QRegularExpression>

using namespace ui;

namespace {

// Takes a feed address in one text field and has m_subscription fetch it and add the channel. Done
// leads to CheckAndFetch, which starts the job and returns; the result arrives later in
// OnJobFinished, which closes the screen when a channel was added and otherwise lets the user try
// again. In between, the busy state of m_subscription determines the label and whether Done is
// offered. Cancel asks the same object whether to close or to wait for a running job to stop.
constexpr int kMargin = 5;
constexpr int kLabelTop = 5;
constexpr int kLabelHeight = 20;
constexpr int kEditTop = 28;

const QString& Prefix()
{
    static const QString prefix = QStringLiteral("http://");
    return prefix;
}

} // namespace

QString CEnterUrlDlg::WithoutDoubledScheme(const QString& text)
{
    // An address pasted behind the prefix brings its own scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (!text.startsWith(Prefix(), Qt::CaseInsensitive))
        return text;
    const QString rest = text.mid(Prefix().size());
    return scheme.match(rest).hasMatch() ? rest : text;
}

void CEnterUrlDlg::PlaceCursor()
{
    // The bare prefix is selected, so that typing or pasting an address
    // replaces it; an address of the user's own is kept, cursor at the end.
    if (m_edit->text().compare(Prefix(), Qt::CaseInsensitive) == 0)
        m_edit->selectAll();
    else
        m_edit->end(false);
}

CEnterUrlDlg::CEnterUrlDlg(Session& session, QWidget* parent)
    : ScreenFrame(ScreenTemplates::kEnterUrl, parent)
    , m_subscription(session.Channels(), session.Settings(), session.Connections())
{
}

bool CEnterUrlDlg::OnInitDialog()
{
    if (!m_label) {
        m_label = new TextLabel();
        m_label->Create(this, QRect(0, kLabelTop, width(), kLabelHeight), QString());
        SetControlId(m_label, kLabelId);
        m_label->SetFont(9, 700);
        m_label->SetText(platform::Strings::Get(platform::StringId::EnterChannelUrl));

        m_edit = new TextEntryField(this);
        SetControlId(m_edit, kEditId);
        m_edit->setFont(CreateUiFont(9, 400));
        m_edit->setMaxLength(UrlSubscription::kMaxUrlLength);
        m_edit->setGeometry(0, kEditTop, width(), 20);
        m_edit->show();
    }
    // Set before Done can start a job, so that the end of the job reaches OnJobFinished.
    m_subscription.SetListener(this);
    OnSize(ClientRect().width(), height());
    // An address given through SetUrl before the screen opened wins over the text m_subscription
    // supplies.
    m_edit->setText(m_linkUrl.isEmpty() ? m_subscription.Url() : m_linkUrl);
    UpdateDoneKey(true);
    m_edit->setFocus(Qt::OtherFocusReason);
    PlaceCursor();
    return false;
}

void CEnterUrlDlg::SetUrl(const QString& url)
{
    platform::Trace::Tob(QStringLiteral("CEnterUrlDlg::SetUrl"), url);
    // Kept even while there is no field yet, for OnInitDialog to use. An empty address clears it
    // but leaves the text of an existing field alone.
    m_linkUrl = url;
    if (m_edit && !url.isEmpty()) {
        m_edit->setText(url);
        m_edit->end(false);
    }
}

bool CEnterUrlDlg::OnCommand(int id, int notifyCode, platform::LPARAM)
{
    switch (id) {
    case IDOK:
    case ID_DONE:
        CheckAndFetch();
        return true;
    case ID_CANCEL_KEY:
    case IDCANCEL: // Back
        Cancel();
        return true;
    case kEditId:
        if (notifyCode == EN_CHANGE) {
            const QString fixed = WithoutDoubledScheme(m_edit->text());
            // Each pass removes one prefix, so a text with several is reduced by the repeated
            // change notifications. This ends because every fix makes the text 7 characters
            // shorter; the last pass finds nothing to fix and updates the Done key.
            if (fixed != m_edit->text()) {
                m_edit->setText(fixed);
                return true; // the change this makes comes back here
            }
            UpdateDoneKey(true);
        } else if (notifyCode == EN_SETFOCUS) {
            PlaceCursor();
            UpdateDoneKey(true);
        } else if (notifyCode == EN_KILLFOCUS) {
            UpdateDoneKey(false);
        }
        return true;
    default:
        return false;
    }
}

void CEnterUrlDlg::UpdateDoneKey(bool trimmed)
{
    if (!m_edit)
        return;
    // While a download runs a second Done would be ignored anyway; it stays
    // disabled so that it is not offered.
    const bool done = !m_subscription.IsBusy() && UrlSubscription::DoneEnabled(m_edit->text(), trimmed);
    // Cancel stays enabled here, as it is the way to stop a running download.
    EnableSoftKeys(this, done, true);
    // Return in the field is the Done key.
    m_edit->enterCommand = done ? ID_DONE : 0;
    // The label says that a fetch is under way (it may take half a minute).
    if (m_label) {
        const QString label
            = platform::Strings::Get(m_subscription.IsBusy() ? int(platform::StringId::FetchingFeed)
                                                             : platform::StringId::EnterChannelUrl);
        // This runs on every keystroke, so the label is touched only when its text really differs.
        if (m_label->Text() != label)
            m_label->SetText(label);
    }
}

void CEnterUrlDlg::CheckAndFetch()
{
    switch (m_subscription.Start(m_edit->text())) {
    // Nothing was started, so focus, keys and label stay as they are.
    case UrlSubscription::Begin::Ignored:
        return;
    case UrlSubscription::Begin::Started:
        InputPanel::Hide(this);
        EnableSoftKeys(this, false, true);
        break;
    case UrlSubscription::Begin::Refused:
        ShowMessageBox(this, m_subscription.ErrorText(), platform::StringId::AppTitle, MB_ICONERROR);
        break;
    }
    // Reached after both a start and a refusal. After a start UpdateDoneKey finds the job busy,
    // keeps Done off and shows the fetching text; after a refusal the user can correct the
    // address.
    m_edit->setFocus(Qt::OtherFocusReason);
    UpdateDoneKey(true);
}

void CEnterUrlDlg::OnJobFinished(UrlSubscription&)
{
    if (m_subscription.LastOutcome() == UrlSubscription::Outcome::Added) {
        EndScreen(ID_DONE);
        return;
    }
    // A job can end without a channel and without an error text; then no message appears and only
    // the key and label are refreshed.
    if (!m_subscription.ErrorText().isEmpty())
        ShowMessageBox(this, m_subscription.ErrorText(), platform::StringId::AppTitle, MB_ICONERROR);
    UpdateDoneKey(true);
}

void CEnterUrlDlg::Cancel()
{
    switch (m_subscription.Cancel()) {
    case UrlSubscription::CancelResult::Close:
        EndScreen(ID_CANCEL_KEY);
        return;
    case UrlSubscription::CancelResult::Cancelling:
        // The screen stays open while the job stops, with both keys off so that Cancel is not
        // pressed twice. The next UpdateDoneKey enables Cancel again.
        EnableSoftKeys(this, false, false);
        return;
    case UrlSubscription::CancelResult::Ignored:
        return;
    }
}

void CEnterUrlDlg::OnSize(int, int)
{
    if (!m_label)
        return;
    FitControl(m_label, 1, kMargin, kMargin, 0);
    FitControl(m_edit, 1, kMargin, kMargin, 0);
}

void CEnterUrlDlg::keyPressEvent(QKeyEvent* event)
{
    // Keys reaching the screen itself do nothing, but the action key is Done.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ScreenFrame::keyPressEvent(event);
        return;
    }
    // Accepting the event keeps Qt from passing the key on to the parent widget.
    event->accept();
}
