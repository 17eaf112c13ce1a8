// SPDX-License-Identifier: MIT
#include "session/Session.h"

#include "platform/Device.h"

Session::Session()
    : m_connections(m_registry)
    , m_library(m_registry)
{
}

bool Session::Open(const QString& hostRoot)
{
    const bool made = platform::Device::Open(hostRoot);
    m_registry.LoadFrom(platform::Device::RegistryFile());
    platform::Device::MapFoldersFrom(m_registry);
    return made;
}
