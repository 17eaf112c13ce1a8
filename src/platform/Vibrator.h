// SPDX-License-Identifier: MIT
// The machine's vibration motor, where it has one: the first input device
// that offers rumble force feedback and that this user may open.
#pragma once

#include <QString>

namespace platform {

class Vibrator {
public:
    Vibrator() = default;
    ~Vibrator();
    Vibrator(const Vibrator&) = delete;
    Vibrator& operator=(const Vibrator&) = delete;

    /// Looks for a rumble device; false when there is none.
    bool Open();
    bool IsOpen() const { return m_fd >= 0; }
    QString DevicePath() const { return m_path; }

    /// Strength from 0 (off) to 10000 (full).
    void SetStrength(int strength);
    int Strength() const { return m_strength; }
    /// Plays one pulse of the given length.
    void Pulse(int milliseconds);
    void StopAll();

private:
    int m_fd = -1;
    int m_effect = -1;
    int m_strength = 6000;
    QString m_path;
};

} // namespace platform
