// SPDX-License-Identifier: MIT
// The screens this program has, by the command that opens each. A screen
// that opens others is given this factory in turn.
#pragma once

#include "screens/shared/ScreenFactory.h"

class ProgramScreens final : public ScreenFactory {
public:
    std::unique_ptr<ui::ScreenFrame> Create(int command) override;
};
