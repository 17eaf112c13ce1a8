// SPDX-License-Identifier: MIT
// Platform error codes, numbered as the handheld OS numbers them, and the
// per-thread "last error" that file and transfer operations leave behind.
#pragma once

#include <QString>

#include <cstdint>

namespace platform {

enum ErrorCode : std::uint32_t {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_OUTOFMEMORY = 14,
    ERROR_NOT_READY = 21,
    ERROR_WRITE_FAULT = 29,
    ERROR_READ_FAULT = 30,
    ERROR_GEN_FAILURE = 31,
    ERROR_HANDLE_DISK_FULL = 39,
    ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_DISK_FULL = 112,
    ERROR_INVALID_NAME = 123,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_FILE_TOO_LARGE = 223,
    ERROR_OPERATION_ABORTED = 995,
    ERROR_IO_PENDING = 997,
    ERROR_DEVICE_REMOVED = 1617,
    ERROR_INTERNET_TIMEOUT = 12002,
    ERROR_INTERNET_INTERNAL_ERROR = 12004,
    ERROR_INTERNET_INVALID_URL = 12005,
    ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006,
    ERROR_INTERNET_NAME_NOT_RESOLVED = 12007,
    ERROR_INTERNET_OPERATION_CANCELLED = 12017,
    ERROR_INTERNET_CANNOT_CONNECT = 12029,
    ERROR_INTERNET_CONNECTION_ABORTED = 12030,
    ERROR_INTERNET_CONNECTION_RESET = 12031,
    ERROR_INTERNET_SEC_CERT_ERRORS = 12055,
    ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152,
    ERROR_HTTP_REDIRECT_FAILED = 12156,
    ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157,
};

/// The calling thread's last error.
std::uint32_t GetLastError();
void SetLastError(std::uint32_t code);

/// Maps a POSIX errno to the platform code. A write to storage that vanished
/// (ENOENT, ENODEV, ENXIO, EIO, ESTALE) reads as ERROR_DEVICE_REMOVED so that
/// callers can tell it from a network failure; a full disk as ERROR_DISK_FULL.
std::uint32_t ErrorFromErrno(int err);

/// A file or storage error in words for the user ("No space left on the
/// device"); a generic sentence with the number for the others.
QString ErrorText(std::uint32_t code);

} // namespace platform
