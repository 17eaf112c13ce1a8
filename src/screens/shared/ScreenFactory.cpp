// SPDX-License-Identifier: MIT
#include "ScreenFactory.h"

#include "platform/StringIds.h"
#include "ui/MessageBox.h"
#include "ui/WindowConstants.h"

namespace {

// Tells the user in a message box over the owner that the screen asked for is not available.
constexpr int kCaption = platform::StringId::AppTitle;
constexpr int kNotAvailable = platform::StringId::ScreenNotAvailable;

} // namespace

void ScreenFactory::ReportMissing(QWidget* owner)
{
    ui::MessageBox::Show(owner, kNotAvailable, kCaption, ui::MB_ICONINFORMATION);
}
