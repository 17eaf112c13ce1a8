// SPDX-License-Identifier: MIT
// A device with My Device, the internal storage and a storage card mapped
// onto a host folder of its own, a recording player for the playlist, and
// a way to run a library screen with a test body once it has started.
#pragma once

#include "TestScreens.h"

#include "helpers/RecordingPlayer.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "library/MediaLibrary.h"
#include "platform/Device.h"
#include "platform/ShellOpen.h"
#include "screens/shared/ChannelSelection.h"
#include "screens/shared/PropertiesScreen.h"
#include "settings/CSettings.h"
#include "subscriptions/SubscriptionStore.h"
#include "ui/ListViewControl.h"
#include "ui/ScreenProbe.h"
#include "ui/SoftKeyBar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class LibraryScreenTest : public ::testing::Test {
protected:
    static inline const QString kDevice = QStringLiteral("\\My Documents\\Podcasts");
    static inline const QString kCard = QStringLiteral("\\Storage Card\\Podcasts");
    static inline const QString kInternal = QStringLiteral("\\My Storage\\Podcasts");

    void SetUp() override
    {
        // A temporary folder stands for the card: a plain folder, no mount point.
        platform::Device::MapFolder(
            QStringLiteral("Storage Card"), card.path(), platform::Device::Mapping::PlainFolder);
        device.MakeFolder(QStringLiteral("\\My Storage"));
        ASSERT_TRUE(session.Settings().Load());
        model.Reset();
        session.Library().AddFixedLibraryFolders();
        ASSERT_TRUE(platform::ShellOpen::SetPlayerCommand(session.Registry(), player.Command()));
        screens.Set([](int command) -> std::unique_ptr<ui::ScreenFrame> {
            if (command == ui::ID_PROPERTIES)
                return std::make_unique<ui::PropertiesScreen>();
            return nullptr;
        });
    }
    void TearDown() override
    {
        ui::SoftKeyBar::SetPopupHookForTest(nullptr);
        platform::Device::UnmapFolder(QStringLiteral("Storage Card"));
    }

    void Write(const QString& devicePath, const QByteArray& bytes = "abc") const
    {
        device.WriteFile(devicePath, bytes);
    }
    /// Scans now and gives the entries these creation times (file times) in
    /// the order of the paths; a scan keeps the time an entry was found with.
    void SetTimes(const QList<QPair<QString, std::uint64_t>>& times)
    {
        session.Library().RefreshLibrary();
        for (const auto& [path, time] : times) {
            LibraryEntry* entry = session.Library().FindEntry(path);
            ASSERT_NE(entry, nullptr) << path.toStdString();
            entry->created = time;
        }
    }

    /// Runs the screen, calls body once it has started, then ends it with
    /// Cancel unless the body ended it; the screen's result. The screens it
    /// opens go to `other` once they have started.
    template <class Screen> int Run(Screen& screen, const std::function<void(Screen&)>& body)
    {
        ScopedStartHook hook([&](ui::ScreenFrame& s) {
            if (&s != &screen) {
                if (other)
                    other(s);
                return;
            }
            body(screen);
            QCoreApplication::processEvents();
            if (s.Result() == -1) // not ended by the body
                s.Dispatch(platform::WM_COMMAND, ui::ID_CANCEL_KEY, 0);
        });
        return screen.Run(&shown);
    }

    static QStringList Names(const ui::ListViewControl& list)
    {
        QStringList names;
        for (int row = 0; row < list.RowCount(); ++row)
            names.append(list.RowText(row).section(QStringLiteral(" ("), 0, 0));
        return names;
    }
    static QList<bool> Ticks(const ui::ListViewControl& list)
    {
        QList<bool> ticks;
        for (int row = 0; row < list.RowCount(); ++row)
            ticks.append(list.IsChecked(row));
        return ticks;
    }

    struct Played {
        QStringList titles;
        QStringList hrefs;
    };
    /// The playlist's entries as a player reads them (extended M3U: a
    /// "#EXTINF:-1,<title>" line before each path); none when it is not there.
    std::optional<Played> ReadPlaylist() const
    {
        QFile file(device.Host(platform::ShellOpen::PlaylistPath()));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QList<QByteArray> lines = file.readAll().split('\n');
        if (lines.value(0) != "#EXTM3U")
            return std::nullopt;
        Played played;
        for (const QByteArray& line : lines.mid(1)) {
            if (line.startsWith("#EXTINF:-1,"))
                played.titles.append(QString::fromUtf8(line.mid(11)));
            else if (!line.isEmpty() && !line.startsWith('#'))
                played.hrefs.append(QString::fromUtf8(line));
        }
        return played;
    }

    /// Answers pop-up menus with 0 and keeps a copy of each as prepared.
    QList<ui::MenuItem> CapturePopups()
    {
        popups.clear();
        ui::SoftKeyBar::SetPopupHookForTest([this](ui::MenuItem& popup) {
            popups.append(popup);
            return 0;
        });
        return popups;
    }

    TempDevice device;
    QTemporaryDir card;
    TestSession session {device};
    SubscriptionStore& model = session.Subscriptions();
    ChannelSelection current {model};
    RecordingPlayer player;
    TestScreens screens;
    ShownDevice shown;
    QList<ui::MenuItem> popups;
    std::function<void(ui::ScreenFrame&)> other;
};
