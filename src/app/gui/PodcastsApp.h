// SPDX-License-Identifier: MIT
// The program's entry point: the language file, the single-instance check
// with its reload request, the main frame and the message loop, torn down in
// a fixed order.
#pragma once

#include <QString>
#include <QStringList>

class PodcastsApp {
public:
    /// Exit code of the process.
    static int Main(int argc, char** argv);

    /// Whether a window can be shown at all: a platform was chosen, or a
    /// display server answers to the environment's address.
    static bool HasDisplay();
    /// The command-line text after the program name.
    static QString CommandLine(const QStringList& arguments);
    /// The message printed when there is no display.
    static QString NoDisplayMessage();

private:
    static int RunUserInterface();
};
