// SPDX-License-Identifier: MIT
#include "ui/ControlHelpers.h"

#include "helpers/ScopedEnv.h"

#include <gtest/gtest.h>

using namespace ui;

// Builds fonts under two system languages, each set by a ScopedClock for its own block, and checks
// that weight 700 gives way in Chinese but holds in English.
TEST(ControlHelpersFonts, BoldBecomesNormalForTheChineseSystemLanguage)
{
    {
        ScopedClock zh(std::nullopt, std::nullopt, QLocale(QLocale::Chinese, QLocale::China));
        const QFont f = ControlHelpers::CreateUiFont(10, 700);
        EXPECT_EQ(f.weight(), QFont::Normal);
        EXPECT_EQ(f.pixelSize(), 13); // 10 points at 96 dpi, truncated
    }
    {
        ScopedClock en(std::nullopt, std::nullopt, QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(ControlHelpers::CreateUiFont(12, 700).weight(), QFont::Bold);
        // 12 * 96 / 72 is exactly 16, so truncation takes nothing here.
        EXPECT_EQ(ControlHelpers::CreateUiFont(12, 700).pixelSize(), 16);
        EXPECT_EQ(ControlHelpers::CreateUiFont(0, 400, QStringLiteral("DejaVu Serif")).family(),
            QStringLiteral("DejaVu Serif"));
    }
}
