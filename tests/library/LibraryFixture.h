// SPDX-License-Identifier: MIT
#pragma once

#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "library/MediaLibrary.h"
#include "platform/Device.h"
#include "settings/CSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

/// A device with its three storages: My Device, the internal storage ("My
/// Storage", a folder of the device) and the storage card, mapped onto a
/// host folder of its own as a mounted card is (a plain folder here).
class LibraryFixture : public ::testing::Test {
protected:
    static inline const QString kDevice = QStringLiteral("\\My Documents\\Podcasts");
    static inline const QString kCard = QStringLiteral("\\Storage Card\\Podcasts");
    static inline const QString kInternal = QStringLiteral("\\My Storage\\Podcasts");

    void SetUp() override
    {
        platform::Device::MapFolder(
            QStringLiteral("Storage Card"), card.path(), platform::Device::Mapping::PlainFolder);
        device.MakeFolder(QStringLiteral("\\My Storage"));
        ASSERT_TRUE(session.Settings().Load());
        library.AddFixedLibraryFolders();
    }
    void TearDown() override
    {
        platform::Device::UnmapFolder(QStringLiteral("Storage Card"));
    }

    /// Writes a file of `size` bytes (sparse beyond the first few).
    void Write(const QString& devicePath, qint64 size = 3) const
    {
        device.WriteFile(devicePath, QByteArray(int(std::min<qint64>(size, 16)), 'x'));
        if (size > 16)
            QFile::resize(device.Host(devicePath), size);
    }
    QString Host(const QString& devicePath) const { return device.Host(devicePath); }

    template <typename List> static QStringList Names(const List& entries)
    {
        QStringList names;
        for (const auto& e : entries)
            names.append(e->fileName);
        return names;
    }
    QStringList FolderRows() const
    {
        QStringList names;
        for (const auto& f : library.Folders())
            names.append(f->name);
        return names;
    }

    TempDevice device;
    TestSession session {device};
    QTemporaryDir card;
    MediaLibrary library {session.Settings()};
};
