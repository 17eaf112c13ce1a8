// SPDX-License-Identifier: MIT
#include "platform/ErrorCodes.h"

#include <cerrno>

namespace platform {

namespace {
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

} // namespace platform
