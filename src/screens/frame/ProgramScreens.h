// SPDX-License-Identifier: MIT
// The screens this program has, by the command that opens each. A screen
// that opens others is given this factory in turn.
#pragma once

#include "screens/shared/ChannelSelection.h"
#include "screens/shared/ScreenFactory.h"

class Session;

class ProgramScreens final : public ScreenFactory {
public:
    /// Every screen made works on this session, which must outlive them.
    explicit ProgramScreens(Session& session);

    std::unique_ptr<ui::ScreenFrame> Create(int command) override;
    /// The channel the list screens share.
    ChannelSelection& Current() { return m_current; }

private:
    Session& m_session;
    ChannelSelection m_current;
};
