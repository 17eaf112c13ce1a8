// SPDX-License-Identifier: MIT
// Path and file helpers on device paths.
#pragma once

#include "platform/FileSystem.h"
#include "platform/MediaType.h"

#include <QString>

#include <cstdint>
#include <functional>

/// Folder before the last backslash, name and extension of the last component.
struct PathParts {
    QString folder;
    QString name;
    QString extension;
};

PathParts SplitPath(const QString& path);
QString JoinPath(const PathParts& parts);

bool IsFile(const QString& path);
bool IsFolder(const QString& path);
bool PathExists(const QString& path);
/// Creates every missing folder of the path; true when the last one exists.
bool CreateFolderPath(const QString& path);

/// Called for each entry below the folder with its full path and attributes;
/// returning false stops the whole walk.
using WalkCallback = std::function<bool(const QString& path, std::uint32_t attributes, void* context)>;
bool WalkTree(const QString& folder, const QString& pattern, const WalkCallback& callback, void* context);

/// Deletes "qdl" files and empty files below the folder; folders stay. With
/// keepPartialDays above 0, a partial file whose record (PartialRecordPath)
/// was written less than that many days ago stays to be resumed; records
/// without their partial go.
void RemoveDownloadLeftovers(const QString& folder, int keepPartialDays = 0);
/// The device path of the record that makes a partial file resumable.
QString PartialRecordPath(const QString& partialPath);
