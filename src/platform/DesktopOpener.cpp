// SPDX-License-Identifier: MIT
#include "platform/DesktopOpener.h"

#include <QProcess>
#include <QStandardPaths>

namespace platform {

namespace {

// The answer of a short query of the desktop's tools; empty when it did not
// run or did not end.
QString Query(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Their wording is read, so it must not be translated.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

QStringList DesktopOpener::Command()
{
    if (const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio")); !gio.isEmpty())
        return {gio, QStringLiteral("open")};
    if (const QString xdg = QStandardPaths::findExecutable(QStringLiteral("xdg-open")); !xdg.isEmpty())
        return {xdg};
    return {};
}

bool DesktopOpener::HasApplicationFor(const QString& mimeType)
{
    const QStringList opener = Command();
    if (opener.isEmpty() || mimeType.isEmpty())
        return false;
    if (opener.size() > 1) {
        // "Default application for “audio/ogg”: mpv.desktop", or "No default applications for ...".
        const QString gio = opener.first();
        return Query(gio, {QStringLiteral("mime"), mimeType})
            .startsWith(QLatin1String("Default application"));
    }
    // xdg-mime comes with xdg-open and prints the desktop entry's name, or nothing.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    return !xdgMime.isEmpty()
        && !Query(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType})
                .trimmed()
                .isEmpty();
}

} // namespace platform
