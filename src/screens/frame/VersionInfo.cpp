// SPDX-License-Identifier: MIT
#include "VersionInfo.h"

#ifndef PODCASTS_VERSION
// Answers queries for version details by exact, case-sensitive name from strings fixed at compile
// time; a build that defines PODCASTS_VERSION itself, as a string literal, replaces this fallback.
#define PODCASTS_VERSION "0.0.0"
#endif

QString VersionInfo::Get(const QString& name)
{
    if (name == QLatin1String("ProductVersion"))
        return QStringLiteral(PODCASTS_VERSION);
    if (name == QLatin1String("CompanyName"))
        return QStringLiteral("The Podcasts developers");
    if (name == QLatin1String("LegalCopyright"))
        return QStringLiteral("Copyright (C) 2026 The Podcasts developers. MIT licence.");
    if (name == QLatin1String("FileDescription"))
        return QStringLiteral("Podcasts");
    return QString();
}
