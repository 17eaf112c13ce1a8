// SPDX-License-Identifier: MIT
#pragma once

#include "helpers/TempDevice.h"
#include "session/Session.h"

/// A test's own session on its own device root, as a program builds one at
/// start: nothing of another test's subscriptions, library or settings.
class TestSession : public Session {
public:
    explicit TestSession(const TempDevice& device);
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    const TempDevice& Device() const { return m_device; }

private:
    const TempDevice& m_device;
};
