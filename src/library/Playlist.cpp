// SPDX-License-Identifier: MIT
#include "library/Playlist.h"

#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "util/TextUtil.h"

#include <optional>

using platform::ShellOpen;

namespace {

const QString kWhere = QStringLiteral("Playlist::Play");
const QString kSettingsKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings");

// XML 1.0 cannot hold these characters in any form.
bool XmlCannotCarry(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

// The text for an element or a double-quoted attribute; none when XML
// cannot carry it.
std::optional<QString> Escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c.isSurrogate() || XmlCannotCarry(c.unicode()))
            return std::nullopt;
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&#38;");
            break;
        case u'<':
            out += QLatin1String("&#60;");
            break;
        case u'>':
            out += QLatin1String("&#62;");
            break;
        case u'"':
            out += QLatin1String("&#34;");
            break;
        // A reader turns these into spaces in an attribute (and a lone CR
        // into a LF in text); as references they come back as they were.
        case u'\t':
            out += QLatin1String("&#9;");
            break;
        case u'\n':
            out += QLatin1String("&#10;");
            break;
        case u'\r':
            out += QLatin1String("&#13;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Whether the text has no unpaired surrogate: those have no UTF-8 form.
bool EncodesAsUtf8(const QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

QString AsxText(const std::vector<PlaylistItem>& items, int& left)
{
    // Built by joining, never by a format: a "%s" in a name stays "%s".
    QString text = QStringLiteral("<Asx Version = \"3.0\">\r\n"
                                  "<Title > Tobrin Playlist </Title>\r\n"
                                  "<Param Name = \"encoding\" Value = \"UTF-8\" />\r\n");
    for (const PlaylistItem& item : items) {
        const std::optional<QString> title = Escaped(item.title);
        const std::optional<QString> href = Escaped(item.href);
        if (!title || !href || item.href.isEmpty()) {
            ++left;
            continue;
        }
        text += QStringLiteral("<Entry>\r\n<Title > ") + *title
            + QStringLiteral(" </Title>\r\n<Ref href = \"") + *href + QStringLiteral("\" />\r\n</Entry>\r\n");
    }
    text += QStringLiteral("</Asx>");
    return text;
}

bool HasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

QString M3uText(const std::vector<PlaylistItem>& items, int& left)
{
    // One line per entry and no escape in the format: a name that breaks a
    // line would turn its second half into a path of its own.
    QString text = QStringLiteral("#EXTM3U\n");
    for (const PlaylistItem& item : items) {
        if (HasLineBreak(item.title) || HasLineBreak(item.href) || !item.href.startsWith(QLatin1Char('/'))
            || !EncodesAsUtf8(item.title) || !EncodesAsUtf8(item.href)) {
            ++left;
            continue;
        }
        text
            += QStringLiteral("#EXTINF:-1,") + item.title + QLatin1Char('\n') + item.href + QLatin1Char('\n');
    }
    return text;
}

} // namespace

std::optional<PlaylistFormat> Playlist::FormatNamed(const QString& name)
{
    if (name.compare(QLatin1String("m3u"), Qt::CaseInsensitive) == 0)
        return PlaylistFormat::M3u;
    if (name.compare(QLatin1String("asx"), Qt::CaseInsensitive) == 0)
        return PlaylistFormat::Asx;
    return std::nullopt;
}

PlaylistFormat Playlist::Format(const platform::Registry& registry)
{
    const auto value = registry.GetString(platform::Hive::CurrentUser, kSettingsKey, kFormatValue);
    return FormatNamed(value.value_or(QString())).value_or(PlaylistFormat::M3u);
}

QString Playlist::PathOf(PlaylistFormat format)
{
    return ShellOpen::PlaylistPath(
        format == PlaylistFormat::Asx ? QStringLiteral("asx") : QStringLiteral("m3u"));
}

QString Playlist::TitleOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

PlaylistItem Playlist::ItemOf(const LibraryEntry& entry)
{
    return PlaylistItem {TitleOf(entry.fileName), platform::Device::ToHostPath(entry.Path())};
}

QByteArray Playlist::Text(PlaylistFormat format, const std::vector<PlaylistItem>& items, int* skipped)
{
    int left = 0;
    const QString text = format == PlaylistFormat::Asx ? AsxText(items, left) : M3uText(items, left);
    if (skipped)
        *skipped = left;
    return text.toUtf8();
}

Playlist::Result Playlist::Play(
    const platform::Registry& registry, const std::vector<PlaylistItem>& items, bool deleteFirst)
{
    const PlaylistFormat format = Format(registry);
    const QString path = PathOf(format);
    if (deleteFirst)
        platform::FileSystem::DeleteFile(path);
    int skipped = 0;
    const QByteArray bytes = Text(format, items, &skipped);
    if (skipped > 0)
        platform::Trace::Tob(kWhere, QStringLiteral("%1 file(s) left out").arg(skipped));
    if (items.size() == size_t(skipped))
        return Result::Nothing;
    // Written whole or not at all: the player never reads half a list.
    if (!platform::FileSystem::WriteAtomically(path, bytes))
        return Result::CannotWrite;
    switch (ShellOpen::Open(registry, path)) {
    case ShellOpen::Result::Started:
        return Result::Started;
    case ShellOpen::Result::NoPlayer:
        return Result::NoPlayer;
    default:
        return Result::PlayerFailed;
    }
}

QString Playlist::CannotWriteText(const QString& path)
{
    return FormatText(platform::Strings::Get(platform::StringId::FileCreateFailed), {path});
}
