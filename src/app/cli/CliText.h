// SPDX-License-Identifier: MIT
// The command line's own messages come from the string table, so that they
// speak the locale's language as the window's texts do.
#pragma once

#include "platform/StringIds.h"

#include <QString>
#include <QStringList>

/// Text `id` of the string table with %1 to %9 replaced by `values`, all in
/// one pass: a value that holds "%2" is left as it is. The values go in as
/// given, so whatever comes from outside must have been escaped already
/// (CliEscape), as the messages have always done.
QString CliText(int id, const QStringList& values = {});
