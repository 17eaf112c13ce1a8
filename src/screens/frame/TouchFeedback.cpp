// SPDX-License-Identifier: MIT
#include "TouchFeedback.h"

#include "platform/Registry.h"
#include "platform/Vibrator.h"

namespace {

// Turns button presses and releases into short vibrations. PlayPress and PlayRelease both run
// MakeReady and then Play. MakeReady creates and sets up the device on the first touch, and on
// later ones passes on a strength level that has changed in the registry. Play uses the device
// without a null test, so MakeReady has to come first. The on switch is read only in Play, so the
// device is prepared even while vibration is off.
const QString kKey = QStringLiteral("ControlPanel\\VibeTonz");
const QString kOn = QStringLiteral("TouchVibeOn");
const QString kStrength = QStringLiteral("TouchVibeStrength");

// The press effect; the release effect has 1 at byte 20 and 0xE2 at byte 26.
const unsigned char kPress[68] = {
    0x01,
    0x00,
    0x02,
    0x00,
    0x14,
    0x00,
    0x28,
    0x00,
    0x00,
    0x00,
    0x07,
    0x00,
    0xF1,
    0xE0,
    0x01,
    0xE2,
    0x00,
    0x00,
    0xFF,
    0x20,
    0x02,
    0x00,
    0x00,
    0x7F,
    0x00,
    0x00,
    0x82,
    0x00,
    0x00,
    0x00,
    0x12,
    0x00,
    0x54,
    0x00,
    0x69,
    0x00,
    0x6D,
    0x00,
    0x65,
    0x00,
    0x6C,
    0x00,
    0x69,
    0x00,
    0x6E,
    0x00,
    0x65,
    0x00,
    0x00,
    0x00,
    0x30,
    0x00,
    0x31,
    0x00,
    0x5F,
    0x00,
    0x30,
    0xD1,
    0x58,
    0xCE,
    0xA4,
    0xC2,
    0xC0,
    0xD0,
    0xB8,
    0xD2,
    0x00,
    0x00,
};

// The machine's motor. It has no effect player: a press is a slightly longer
// pulse than a release.
class MotorDevice final : public TouchFeedback::Device {
public:
    bool Open() override { return m_motor.Open(); }
    void SetProperty(int property, int value) override
    {
        // The motor has only a strength to set, so the kPropertyOne value that MakeReady sends is
        // dropped here.
        if (property == TouchFeedback::kPropertyStrength)
            m_motor.SetStrength(value);
    }
    void StopAll() override { m_motor.StopAll(); }
    void Play(const QByteArray& effect, int) override
    {
        // Byte 20 is 2 in the press effect and 1 in the release effect, which gives pulses of 30
        // and 18. The size test comes first so that a shorter array is never indexed past its end
        // and gets 18.
        m_motor.Pulse(effect.size() > 20 && effect[20] == 2 ? 30 : 18);
    }

private:
    platform::Vibrator m_motor;
};

} // namespace

TouchFeedback::TouchFeedback(platform::Registry& registry, DeviceFactory factory)
    : m_registry(registry)
    , m_factory(std::move(factory))
{
}

QByteArray TouchFeedback::PressEffect()
{
    // The length is passed because the table contains zero bytes; without it the array would end
    // at the first one.
    return QByteArray(reinterpret_cast<const char*>(kPress), sizeof(kPress));
}

QByteArray TouchFeedback::ReleaseEffect()
{
    QByteArray effect = PressEffect();
    effect[20] = 1;
    effect[26] = char(0xE2);
    return effect;
}

std::optional<int> TouchFeedback::StrengthForLevel(std::uint32_t level)
{
    // The level is unsigned, so only the upper bound needs a test. Level 0 gives 2000 and level 4
    // gives 10000.
    if (level > 4)
        return std::nullopt;
    return int(level + 1) * 2000;
}

void TouchFeedback::MakeReady()
{
    if (!m_ready) {
        m_device = m_factory ? m_factory() : std::make_unique<MotorDevice>();
        m_device->Open();
        m_device->SetProperty(kPropertyOne, 10);
        m_ready = true;
        ApplyStrength();
        return;
    }
    // The control panel's strength takes effect at the next touch: the
    // setting is compared at every touch instead of waiting for a change
    // notice, which this platform's settings store does not send.
    const std::optional<std::uint32_t> level
        = m_registry.GetDword(platform::Hive::CurrentUser, kKey, kStrength);
    // Before any level has been applied m_appliedLevel is empty and differs from every level, so a
    // value that first appears later is still picked up. A value that goes missing leaves the last
    // strength in force.
    if (level && level != m_appliedLevel)
        ApplyStrength();
}

void TouchFeedback::ApplyStrength()
{
    const std::optional<std::uint32_t> level
        = m_registry.GetDword(platform::Hive::CurrentUser, kKey, kStrength);
    if (!level)
        return;
    // The level is remembered even when it is out of range: a 7 sets no strength, and later
    // touches do not try it again.
    m_appliedLevel = level;
    if (const std::optional<int> strength = StrengthForLevel(*level))
        m_device->SetProperty(kPropertyStrength, *strength);
}

void TouchFeedback::Play(const QByteArray& effect)
{
    const std::optional<std::uint32_t> on = m_registry.GetDword(platform::Hive::CurrentUser, kKey, kOn);
    // A missing value counts as switched off, as does anything other than 1.
    if (!on || *on != 1)
        return;
    // A release soon after its press replaces the running effect instead of adding to it.
    m_device->StopAll();
    m_device->Play(effect, 0);
}

void TouchFeedback::PlayPress()
{
    MakeReady();
    Play(PressEffect());
}

void TouchFeedback::PlayRelease()
{
    MakeReady();
    Play(ReleaseEffect());
}
