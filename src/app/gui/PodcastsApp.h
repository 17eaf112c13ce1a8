// SPDX-License-Identifier: MIT
// The program's entry point: the language file, the single-instance check
// with its reload request, the main frame and the message loop, torn down in
// a fixed order.
#pragma once

#include "subscriptions/FeedLink.h"

#include <QSize>
#include <QString>
#include <QStringList>

class Session;
namespace platform {
class SingleInstance;
}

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
    /// The first argument after the program name that is a feed link or an
    /// OPML or feed file; None without one.
    static FeedLink LinkOf(const QStringList& arguments, const QString& workingDir);
    /// The desktop entry's name, which the desktop matches the window to.
    static QString DesktopId();
    /// The largest whole zoom at which the portrait window, with room for a
    /// title bar, fits the screen's available area; at least 1.
    static int DefaultZoom(const QSize& available);

private:
    static int RunUserInterface(Session& session, platform::SingleInstance* lock, const FeedLink& link);
    /// The zoom Ctrl+0 goes back to: PODCASTS_SCALE when set, else the
    /// default for the primary screen.
    static int ResetZoom();
    /// The zoom for this start: PODCASTS_SCALE when set, else the one the
    /// user last chose as far as it fits the screen, else ResetZoom.
    static int StartZoom(Session& session);
};
