// SPDX-License-Identifier: MIT
// The user's words for why a transfer failed, from what its result keeps:
// the wait that ran out, the HTTP status, the storage or network error.
#pragma once

#include "net/HttpTransfer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class TransferFailureText {
public:
    /// One line for the user ("The server answered 404 Not Found", "No space
    /// left on the device"); empty unless the run failed.
    static QString Of(const HttpTransfer::Result& result);
    /// Why a file could not be written, from the error of the write: a full
    /// disk, a storage gone, else the error's number.
    static QString Storage(std::uint32_t error);
    /// The reason phrase of a status line ("HTTP/1.1 404 Not Found"); HTTP/2
    /// answers have none, and then the usual phrase stands in.
    static QString ReasonPhrase(long status, const QByteArray& fromServer);
};
