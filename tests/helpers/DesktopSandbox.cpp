// SPDX-License-Identifier: MIT
#include "helpers/DesktopSandbox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Keeps the desktop lookups of a test program inside one temporary folder by pointing the XDG
// variables at subfolders of it. The folder is made on first use and the other paths derive from
// it, so the entry and defaults that DesktopApplication writes land where the variables set by
// Enter point. Enter has to run before a DesktopApplication is built, because it creates the
// folders those files go into.
QTemporaryDir& Root()
{
    static QTemporaryDir root;
    return root;
}

const QString kEntry = QStringLiteral("podcasts-test-player.desktop");

bool WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

} // namespace

void DesktopSandbox::Enter()
{
    const QString root = Root().path();
    // The MIME database of the system, seen through a data folder that
    // holds nothing else (in particular no applications).
    const QString system = root + QStringLiteral("/system");
    QDir().mkpath(system);
    QStringList dirs = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (dirs.isEmpty())
        dirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    // The first folder with a compiled MIME cache wins: if /usr/local/share has none,
    // /usr/share/mime is linked. The link brings in the MIME data but not the applications folder
    // beside it.
    for (const QString& dir : dirs) {
        if (QFile::exists(dir + QStringLiteral("/mime/mime.cache"))) {
            QFile::link(dir + QStringLiteral("/mime"), system + QStringLiteral("/mime"));
            break;
        }
    }
    QDir().mkpath(ApplicationsFolder());
    QDir().mkpath(ConfigFolder());
    qputenv("XDG_DATA_DIRS", QFile::encodeName(system));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigFolder()));
}

QString DesktopSandbox::ApplicationsFolder() { return Root().path() + QStringLiteral("/data/applications"); }

QString DesktopSandbox::ConfigFolder() { return Root().path() + QStringLiteral("/config"); }

// Instances share one entry name and one mimeapps.list, so only one may live at a time; a second
// would overwrite the first.
DesktopApplication::DesktopApplication(const QString& exec, const QStringList& mimeTypes)
{
    WriteText(DesktopSandbox::ApplicationsFolder() + QLatin1Char('/') + kEntry,
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Test player\nExec=%1\nMimeType=%2;\n")
            .arg(exec, mimeTypes.join(QLatin1Char(';'))));
    QString defaults = QStringLiteral("[Default Applications]\n");
    for (const QString& type : mimeTypes)
        defaults += type + QLatin1Char('=') + kEntry + QLatin1Char('\n');
    WriteText(DesktopSandbox::ConfigFolder() + QStringLiteral("/mimeapps.list"), defaults);
}

DesktopApplication::~DesktopApplication()
{
    QFile::remove(DesktopSandbox::ApplicationsFolder() + QLatin1Char('/') + kEntry);
    QFile::remove(DesktopSandbox::ConfigFolder() + QStringLiteral("/mimeapps.list"));
}
