// SPDX-License-Identifier: MIT
// A screen factory that a test scripts: one function answers every command,
// none meaning that the program has no screen for it.
#pragma once

#include "screens/shared/ScreenFactory.h"

#include <functional>
#include <memory>

class TestScreens final : public ScreenFactory {
public:
    using Make = std::function<std::unique_ptr<ui::ScreenFrame>(int command)>;

    explicit TestScreens(Make make = {})
        : m_make(std::move(make))
    {
    }
    void Set(Make make) { m_make = std::move(make); }
    std::unique_ptr<ui::ScreenFrame> Create(int command) override
    {
        return m_make ? m_make(command) : nullptr;
    }

private:
    Make m_make;
};
