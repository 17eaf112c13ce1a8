// SPDX-License-Identifier: MIT
// Touch feedback of the main view's buttons: a short vibration on press and
// on release when the user has touch vibration switched on, at the strength
// level the control panel sets. The main frame owns one, made ready at the
// first press.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Registry;
}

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

    using DeviceFactory = std::function<std::unique_ptr<Device>()>;
    /// Reads the control panel's values from the registry at each touch;
    /// drives the device the factory makes (none: the vibration motor).
    explicit TouchFeedback(platform::Registry& registry, DeviceFactory factory = {});
    TouchFeedback(const TouchFeedback&) = delete;
    TouchFeedback& operator=(const TouchFeedback&) = delete;

    /// The built-in effect definitions; they differ in bytes 20 and 26.
    static QByteArray PressEffect();
    static QByteArray ReleaseEffect();
    /// The device property for a strength level 0 to 4; none for other levels.
    static std::optional<int> StrengthForLevel(std::uint32_t level);

    void PlayPress();
    void PlayRelease();
    bool IsReady() const { return m_ready; }

private:
    void MakeReady();
    void ApplyStrength();
    void Play(const QByteArray& effect);

    platform::Registry& m_registry;
    DeviceFactory m_factory;
    std::unique_ptr<Device> m_device;
    bool m_ready = false;
    std::optional<std::uint32_t> m_appliedLevel;
};
