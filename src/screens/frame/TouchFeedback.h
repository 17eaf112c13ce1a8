// SPDX-License-Identifier: MIT
// Touch feedback of the main view's buttons: a short vibration on press and
// on release when the user has touch vibration switched on, at the strength
// level the control panel sets. One object for the process, made ready at the
// first press.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TouchFeedback {
public:
    /// What the feedback drives.
    class Device {
    public:
        virtual ~Device() = default;
        virtual bool Open() = 0;
        virtual void SetProperty(int property, int value) = 0;
        virtual void StopAll() = 0;
        virtual void Play(const QByteArray& effect, int index) = 0;
    };
    static constexpr int kPropertyOne = 1;
    static constexpr int kPropertyStrength = 3;

    static TouchFeedback& Instance();

    /// The built-in effect definitions; they differ in bytes 20 and 26.
    static QByteArray PressEffect();
    static QByteArray ReleaseEffect();
    /// The device property for a strength level 0 to 4; none for other levels.
    static std::optional<int> StrengthForLevel(std::uint32_t level);

    void PlayPress();
    void PlayRelease();
    bool IsReady() const { return m_ready; }

    /// Tests give the feedback a device of their own; the object starts over.
    void SetDeviceFactoryForTest(std::function<std::unique_ptr<Device>()> factory);

private:
    TouchFeedback() = default;
    void MakeReady();
    void ApplyStrength();
    void Play(const QByteArray& effect);

    std::function<std::unique_ptr<Device>()> m_factory;
    std::unique_ptr<Device> m_device;
    bool m_ready = false;
    std::optional<std::uint32_t> m_appliedLevel;
};
