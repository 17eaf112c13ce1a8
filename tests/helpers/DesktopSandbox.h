// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

/// A desktop of the tests' own, for the whole test program: the system's
/// MIME database stays, but no application is registered for any type, so
/// no test starts a real player through the desktop's opener unless it
/// registers one with DesktopApplication.
class DesktopSandbox {
public:
    /// Points the XDG folders at a fresh folder; first thing in main, before
    /// anything reads the MIME database.
    static void Enter();
    /// The folders the desktop's applications and defaults are read from.
    static QString ApplicationsFolder();
    static QString ConfigFolder();
};

/// A desktop application running `exec` (a desktop entry's Exec line), the
/// default for the MIME types while it lives.
class DesktopApplication {
public:
    DesktopApplication(const QString& exec, const QStringList& mimeTypes);
    ~DesktopApplication();
    DesktopApplication(const DesktopApplication&) = delete;
    DesktopApplication& operator=(const DesktopApplication&) = delete;
};
