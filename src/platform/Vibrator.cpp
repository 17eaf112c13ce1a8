// SPDX-License-Identifier: MIT
#include "platform/Vibrator.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

// Drives a rumble motor through Linux force feedback. Open keeps the first event device that
// reports rumble, Pulse uploads one effect and plays it, and the destructor stops it, erases it
// and closes the device. Without an open device, Pulse and StopAll do nothing.
bool HasRumble(int fd)
{
    // The word count is rounded up to hold bits 0 to FF_MAX: with 64-bit words, (127 + 64) / 64
    // gives 2.
    unsigned long bits[(FF_MAX + 8 * sizeof(unsigned long)) / (8 * sizeof(unsigned long))] = {};
    if (ioctl(fd, EVIOCGBIT(EV_FF, sizeof(bits)), bits) < 0)
        return false;
    const unsigned long perWord = 8 * sizeof(unsigned long);
    return (bits[FF_RUMBLE / perWord] >> (FF_RUMBLE % perWord)) & 1;
}

} // namespace

Vibrator::~Vibrator()
{
    if (m_fd >= 0) {
        StopAll();
        if (m_effect >= 0)
            ioctl(m_fd, EVIOCRMFF, m_effect);
        ::close(m_fd);
    }
}

bool Vibrator::Open()
{
    if (m_fd >= 0)
        return true;
    const QDir dir(QStringLiteral("/dev/input"));
    // Device nodes are not regular files, so the listing needs QDir::System.
    for (const QString& name :
        dir.entryList({QStringLiteral("event*")}, QDir::System | QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (HasRumble(fd)) {
            m_fd = fd;
            m_path = path;
            return true;
        }
        ::close(fd);
    }
    return false;
}

void Vibrator::SetStrength(int strength) { m_strength = qBound(0, strength, 10000); }

void Vibrator::Pulse(int milliseconds)
{
    if (m_fd < 0)
        return;
    ff_effect effect {};
    effect.type = FF_RUMBLE;
    // An id of -1 asks the kernel for a new effect; later pulses pass the stored id and update
    // that same effect.
    effect.id = short(m_effect);
    // Scales 0..10000 to 0..65535: 6000 gives 39321. The largest product, 655350000, still fits an
    // int.
    const auto magnitude = quint16(qBound(0, m_strength * 0xFFFF / 10000, 0xFFFF));
    effect.u.rumble.strong_magnitude = magnitude;
    effect.u.rumble.weak_magnitude = magnitude;
    effect.replay.length = quint16(qBound(1, milliseconds, 1000));
    if (ioctl(m_fd, EVIOCSFF, &effect) < 0)
        return;
    m_effect = effect.id;
    input_event play {};
    play.type = EV_FF;
    play.code = quint16(m_effect);
    play.value = 1;
    if (::write(m_fd, &play, sizeof(play)) < 0)
        return;
}

void Vibrator::StopAll()
{
    if (m_fd < 0 || m_effect < 0)
        return;
    input_event stop {};
    stop.type = EV_FF;
    stop.code = quint16(m_effect);
    stop.value = 0;
    if (::write(m_fd, &stop, sizeof(stop)) < 0)
        return;
}

} // namespace platform
