// SPDX-License-Identifier: MIT
#include "QueryScreen.h"

#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "screens/shared/PropertiesScreen.h"
#include "screens/shared/ScreenFactory.h"
#include "subscriptions/ChannelEntry.h"
#include "ui/ImageList.h"
#include "ui/ListViewControl.h"
#include "ui/TextEntryField.h"
#include "ui/TextLabel.h"

using namespace ui;

namespace {

constexpr int kRowHeight = 23;
constexpr int kStatusBitmap = 206;
constexpr int kStatusImageWidth = 22;

} // namespace

QueryScreen::QueryScreen(const ScreenTemplate& screen, ScreenFactory& screens, QWidget* parent)
    : ScreenFrame(screen, parent)
    , m_screens(screens)
{
}

// The screen that derives from this class calls it before it uses Edit() or List(), which are null
// until then.
void QueryScreen::CreateQueryControls(int promptId, int maxLength)
{
    // m_list is made last of the three controls, so a non-null list means that the label and the
    // field exist too; without this return a second call would put a second set of controls over
    // the first.
    if (m_list)
        return;
    m_label = new TextLabel();
    m_label->Create(this, QRect(), QString());
    SetControlId(m_label, kLabelId);
    m_label->SetFont(9, 700);
    m_label->SetText(platform::Strings::Get(promptId));

    m_edit = new TextEntryField(this);
    SetControlId(m_edit, kEditId);
    m_edit->setFont(CreateUiFont(9, 400));
    m_edit->setMaxLength(maxLength);
    m_edit->show();

    m_list = new ListViewControl(this);
    SetControlId(m_list, kListId);
    m_list->InsertColumn(0, platform::Strings::Get(platform::StringId::ChannelTitle), 100);
    m_list->SetRowHeight(kRowHeight);
    m_list->SetEmptyTextId(platform::StringId::NoItems);
    ImageList pictures;
    // A picture strip that fails to load only leaves the list without status pictures; the list is
    // still built and shown.
    if (pictures.Load(kStatusBitmap, kStatusImageWidth))
        m_list->SetSmallImages(pictures);
    m_list->show();
}

std::unique_ptr<PropertiesScreen> QueryScreen::ChannelProperties(
    int command, const QString& title, const ChannelEntry& entry, const QString& description)
{
    std::unique_ptr<PropertiesScreen> properties = m_screens.CreateAs<PropertiesScreen>(command);
    // The null pointer goes back to the caller, which must test it before RunProperties, since
    // that takes a reference.
    if (!properties) {
        ScreenFactory::ReportMissing(this);
        return properties;
    }
    properties->AddRow(platform::StringId::ChannelTitle, title);
    properties->AddRow(platform::StringId::ChannelUrl, entry.xmlUrl);
    properties->AddRow(platform::StringId::HomepageUrl, entry.htmlUrl);
    properties->AddRow(platform::StringId::Description, description);
    return properties;
}

void QueryScreen::RunProperties(PropertiesScreen& properties, int screenTitle)
{
    properties.Run(this);
    SetScreenTitle(this, screenTitle);
}

platform::LRESULT QueryScreen::OnNotify(const NMHDR& header, bool& handled)
{
    // Focus and selection notifications leave this false even though they are acted on; only
    // OnListNotify can set it to true.
    handled = false;
    if (header.idFrom != std::uintptr_t(kListId))
        return 0;
    // The cast is valid only if whatever is sent under the list's id is the header of a whole
    // NMLISTVIEW. The id test before it keeps out the notifications of other controls.
    const auto& nm = reinterpret_cast<const NMLISTVIEW&>(header);
    switch (header.code) {
    case NM_SETFOCUS:
        OnListFocus();
        break;
    case LVN_ITEMCHANGED: {
        // A change without the selected bit is passed on as well, with false, so the derived
        // screen also learns that a row lost its selection.
        const bool selected = (nm.uNewState & LVIS_SELECTED) != 0;
        if (selected)
            m_list->EnsureVisible(nm.iItem);
        OnRowChanged(selected);
        break;
    }
    default:
        OnListNotify(nm, handled);
        break;
    }
    return 0;
}

platform::LRESULT QueryScreen::OnMessage(
    std::uint32_t message, platform::WPARAM, platform::LPARAM, bool& handled)
{
    // This is an assignment, not a condition, so messages other than the network loss leave with
    // handled set to false whatever it held before.
    handled = message == platform::WM_NETWORK_LOST;
    if (handled)
        NetworkLost();
    return 0;
}
