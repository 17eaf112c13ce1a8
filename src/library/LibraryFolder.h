// SPDX-License-Identifier: MIT
// One row of the library's folder chooser: the three fixed rows and one per
// channel folder found on any storage.
#pragma once

#include <QString>

enum LibraryFolderKind : int {
    LibraryFolderAll = 0,
    LibraryFolderAudio = 1,
    LibraryFolderVideo = 2,
    LibraryFolderChannel = 3,
};

struct LibraryFolder {
    QString name; ///< shown text and filter value
    bool fixed = false; ///< the rows made at start, never pruned
    int kind = LibraryFolderChannel; ///< selects the row's picture
};
