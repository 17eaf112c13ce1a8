// SPDX-License-Identifier: MIT
// The menu-close case of the two query screens (the online search and the
// web OPML import): the bar's menu closed one way from the field or the
// list, then opened again to choose Done.
#pragma once

#include "screens/search/QueryScreen.h"
#include "ui/ListViewControl.h"
#include "ui/RealPopup.h"
#include "ui/SoftKeyBar.h"
#include "ui/TextEntryField.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

/// What the menu did, and the bar the screen showed after it.
struct QueryMenuClose {
    RealPopup first;
    RealPopup again;
    int barAfter = 0;
    bool barShown = false;

    /// Gives the focus to the list or the field, closes the menu as the case
    /// says and, unless that ended the screen, chooses Done from it again.
    void Run(ui::DeviceWindow& device, QueryScreen& screen, const FieldListMenuClose& c)
    {
        if (c.fromList)
            screen.List()->setFocus(Qt::OtherFocusReason);
        else
            screen.Edit()->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        first = PressAndClosePopup(device, 1, c.how, c.command);
        QCoreApplication::processEvents();
        if (screen.Result() != -1)
            return; // the command chosen ended it
        ui::SoftKeyBar* bar = device.VisibleMenuBar();
        barAfter = bar && bar->Window() == &screen ? bar->MenuNumber() : 0;
        barShown = bar && bar->isVisible();
        // The bar still works: its menu opens again and Done reaches the screen.
        again = PressAndClosePopup(device, 1, PopupClose::Choose, ui::ID_DONE);
        QCoreApplication::processEvents();
    }

    /// The menu closed as asked, and the screen's bar came back for its
    /// focus and worked.
    void Expect(const FieldListMenuClose& c) const
    {
        EXPECT_TRUE(first.opened);
        EXPECT_FALSE(first.stuck);
        EXPECT_EQ(first.found, c.how == PopupClose::Choose);
        if (c.endsWith == ui::ID_DONE && c.command != ui::ID_DONE) {
            EXPECT_EQ(barAfter, c.fromList ? QueryScreen::kAddMenu : QueryScreen::kSearchMenu);
            EXPECT_TRUE(barShown);
            EXPECT_TRUE(again.opened);
            EXPECT_TRUE(again.found);
        }
    }
};
