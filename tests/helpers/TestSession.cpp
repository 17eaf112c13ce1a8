// SPDX-License-Identifier: MIT
#include "helpers/TestSession.h"

TestSession::TestSession(const TempDevice& device)
    : m_device(device)
{
    Open(device.Root());
}
