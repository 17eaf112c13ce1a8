// SPDX-License-Identifier: MIT
#include "ScreenFactory.h"

#include "ui/MessageBox.h"
#include "ui/WindowConstants.h"

namespace {

// Shows one fixed information box, its text and caption given as numbers, over the owner window.
constexpr int kCaption = 128;
constexpr int kNotAvailable = 30001;

} // namespace

void ScreenFactory::ReportMissing(QWidget* owner)
{
    ui::MessageBox::Show(owner, kNotAvailable, kCaption, ui::MB_ICONINFORMATION);
}
