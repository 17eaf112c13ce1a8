// SPDX-License-Identifier: MIT
// What the system says about the network, shared by the event monitor that
// hears it and the connection manager that acts on it.
#pragma once

/// In the order of Qt's network information. Only Disconnected counts as
/// unreachable: a network limited to the local site can still reach a server
/// there.
enum class Reachability { Unknown, Disconnected, Local, Site, Online };
