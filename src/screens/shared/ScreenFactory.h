// SPDX-License-Identifier: MIT
// How one screen opens another: it asks its screen factory for the screen of
// a command (a list screen of the navigation loop, a screen of a menu) and
// runs it. ProgramScreens is this program's factory; tests pass their own.
#pragma once

#include "ui/ScreenFrame.h"

#include <memory>

class QWidget;

class ScreenFactory {
public:
    virtual ~ScreenFactory() = default;

    /// A new screen for the command, for one run; none when this program has
    /// no screen for the command (yet).
    virtual std::unique_ptr<ui::ScreenFrame> Create(int command) = 0;

    /// Create, for a caller that works with the screen's own class; none also
    /// when the screen made for the command is of another class.
    template <class Screen> std::unique_ptr<Screen> CreateAs(int command);

    /// Tells the user, over `owner`, that the screen they asked for is not in
    /// this version.
    static void ReportMissing(QWidget* owner);
};

template <class Screen> std::unique_ptr<Screen> ScreenFactory::CreateAs(int command)
{
    std::unique_ptr<ui::ScreenFrame> screen = Create(command);
    if (!qobject_cast<Screen*>(screen.get()))
        return nullptr;
    return std::unique_ptr<Screen>(static_cast<Screen*>(screen.release()));
}
