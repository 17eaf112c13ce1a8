// SPDX-License-Identifier: MIT
#pragma once

#include "helpers/TempDevice.h"
#include "session/Session.h"

#include <QByteArray>
#include <QString>

struct Channel;

/// A test's own session on its own device root, as a program builds one at
/// start: nothing of another test's subscriptions, library or settings.
class TestSession : public Session {
public:
    explicit TestSession(const TempDevice& device);
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    const TempDevice& Device() const { return m_device; }

    /// Subscribes a channel titled `title` at `url` (http://127.0.0.1/TITLE
    /// when empty), with `cachedFeed` as its cached feed file when given, as
    /// an earlier update left it. The record, or none when it was refused.
    Channel* AddChannel(const QString& title, const QString& url = {}, const QByteArray& cachedFeed = {});

private:
    const TempDevice& m_device;
};
