// SPDX-License-Identifier: MIT
#include "cli/CliText.h"

#include "platform/Strings.h"

// Builds a message from its table pattern in one left-to-right scan, so inserted values are never
// scanned themselves.
QString CliText(int id, const QStringList& values)
{
    const QString pattern = platform::Strings::Get(id);
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        const QChar next = i + 1 < pattern.size() ? pattern[i + 1] : QChar();
        const int n = next.unicode() - u'1';
        // With one value "%1" is replaced, while "%2" stays as written.
        if (c == u'%' && n >= 0 && n < 9 && n < values.size()) {
            out += values[n];
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}
