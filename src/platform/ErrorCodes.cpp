// SPDX-License-Identifier: MIT
#include "platform/ErrorCodes.h"

#include <cerrno>

namespace platform {

namespace {
// Keeps one error code for each thread and translates errno values into platform codes and codes
// into user text. Translating does not store: ErrorFromErrno only returns a code, and the caller
// hands it to SetLastError if it should be remembered.
thread_local std::uint32_t t_lastError = ERROR_SUCCESS;
}

std::uint32_t GetLastError() { return t_lastError; }

void SetLastError(std::uint32_t code) { t_lastError = code; }

std::uint32_t ErrorFromErrno(int err)
{
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    // A medium that is pulled out can surface as different errno values, so these share one code,
    // which ErrorText words as removed storage.
    case ENODEV:
    case ENXIO:
    case EIO:
    case ESTALE:
        return ERROR_DEVICE_REMOVED;
    case ENAMETOOLONG:
    case EINVAL:
        return ERROR_INVALID_NAME;
    case ENOMEM:
        return ERROR_OUTOFMEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

QString ErrorText(std::uint32_t code)
{
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return QStringLiteral("No space left on the device");
    case ERROR_DEVICE_REMOVED:
    case ERROR_NOT_READY:
        return QStringLiteral("The storage was removed");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("Permission denied");
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return QStringLiteral("The file or folder does not exist");
    case ERROR_INVALID_NAME:
        return QStringLiteral("The name is not usable for a file");
    case ERROR_WRITE_FAULT:
        return QStringLiteral("The file could not be written");
    case ERROR_READ_FAULT:
        return QStringLiteral("The file could not be read");
    default:
        // Codes without a sentence of their own show their number: ERROR_INVALID_PARAMETER gives
        // "Error 87", and ERROR_SUCCESS would give "Error 0".
        return QStringLiteral("Error %1").arg(code);
    }
}

} // namespace platform
