// SPDX-License-Identifier: MIT
// The program's version information: product version, company and copyright,
// as the About screen shows them.
#pragma once

#include <QString>

class VersionInfo {
public:
    /// A version string by name ("ProductVersion", "CompanyName",
    /// "LegalCopyright", "FileDescription"); empty when there is none.
    static QString Get(const QString& name);
};
