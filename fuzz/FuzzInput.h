// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>

/// Writes one fuzz input to a file, for readers that take a path.
inline bool WriteFuzzInput(const QString& path, const std::uint8_t* data, std::size_t size)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}
