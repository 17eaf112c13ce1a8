// SPDX-License-Identifier: MIT
// The user's choice of a visible folder for My Storage (~/Podcasts, the
// desktop's Music folder): the internal storage's device folder is mapped
// onto it. Files downloaded before stay in the folder they were written to,
// which stays mapped under a numbered name, "My Storage (1)", so that the
// library still finds them.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {
class Registry;
}

class StorageFolderChoice {
public:
    enum class Result {
        Mapped, ///< saved and mapped now
        NoStorage, ///< the device names no internal storage
        NotAFolder, ///< the path is not a folder and cannot be made one
        InsideDevice, ///< the path and the device root contain one another
        NotSaved, ///< the registry store could not be written
    };

    /// Maps the internal storage onto `hostFolder` ("~/" for the home folder).
    static Result Choose(platform::Registry& registry, const QString& hostFolder);
    /// The download folders of earlier choices that are there now, as device
    /// paths ("\My Storage (1)\Podcasts").
    static QStringList EarlierRoots(const platform::Registry& registry);
    /// The host folder a path given on a command line or in a field names:
    /// "~" expanded, made absolute and clean.
    static QString HostFolder(const QString& text);
};
