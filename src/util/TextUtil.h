// SPDX-License-Identifier: MIT
// Text helpers shared by the readers and the screens.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

/// Replaces &gt; &lt; &amp; &nbsp; (by a plain space) and &quot;, one pass each, in that order.
QString DecodeEntities(const QString& text);
/// Removes markup by angle brackets only; an unclosed "<" and what follows stay.
QString StripTags(const QString& text);
/// StripTags, cut to n characters plus "..." when longer.
QString Summarize(const QString& text, int n);
/// "999B", "1 KB", "1.50 MB", "1.00 GB" (decimal units).
QString FormatSize(std::uint32_t bytes);
/// The same texts for a count beyond 32 bits (a file of 4 GiB or more).
QString FormatSize(std::uint64_t bytes);

/// Fills a numbered string's placeholders in order: each %d, %u, %s or %1..%9
/// takes the next argument; "%%" is a percent sign.
QString FormatText(const QString& pattern, const QStringList& args);

/// Applied by FormatText to every argument it puts into a text; none by
/// default. A program that prints messages to a terminal sets one that
/// escapes control characters, so that a title, an address or a server's
/// text cannot add lines of its own to a message. Set it before any thread
/// formats a text.
using FormatValueFilter = QString (*)(const QString& value);
void SetFormatValueFilter(FormatValueFilter filter);

QByteArray ToUtf8(const QString& text);
QString FromUtf8(const QByteArray& bytes);
QString FromUtf8(const char* bytes);
