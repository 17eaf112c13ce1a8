// SPDX-License-Identifier: MIT
// The options the window's program answers on the terminal, before any
// window or display is needed.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

class ProgramOptions {
public:
    /// The text to print for --help (or -h) or --version among the
    /// arguments (the program's name first); none when neither is there,
    /// and the program starts as usual. --help wins over --version.
    static std::optional<QByteArray> Answer(const QStringList& arguments);
};
