// SPDX-License-Identifier: MIT
// The clean-up applied to a URL the user typed.
#pragma once

#include <QString>

/// Drops the slashes at the start of the path and folds runs of up to four
/// slashes inside it into one; scheme, user, password, host, port, query and
/// fragment stay as typed. A text that is not a URL comes back unchanged.
QString NormalizeUrl(const QString& text);
