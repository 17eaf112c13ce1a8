// SPDX-License-Identifier: MIT
#include "subscriptions/ChannelEntry.h"

namespace {

// Keeps the sync, invalid and auto-download markers in one flags string, and copies and classifies
// entries. Each marker includes its closing ";" and is found by a plain, case-sensitive search, so
// other text in the flags survives.
const QString kSync = QStringLiteral("sync;");
const QString kInvalid = QStringLiteral("invalid;");
const QString kAutoDownload = QStringLiteral("autodownload;");

// Setting "invalid;" on "sync;" gives "sync;invalid;"; clearing "sync;" then leaves "invalid;".
void SetMarker(QString& flags, const QString& marker, bool on)
{
    if (!on)
        flags.remove(marker);
    else if (!flags.contains(marker))
        flags += marker;
}

} // namespace

bool ChannelEntry::IsSyncMarked() const { return flags.contains(kSync); }

void ChannelEntry::SetSyncMark(bool on) { SetMarker(flags, kSync, on); }

bool ChannelEntry::IsInvalid() const { return flags.contains(kInvalid); }

void ChannelEntry::SetInvalid(bool on) { SetMarker(flags, kInvalid, on); }

bool ChannelEntry::IsAutoDownload() const { return flags.contains(kAutoDownload); }

void ChannelEntry::SetAutoDownload(bool on) { SetMarker(flags, kAutoDownload, on); }

std::unique_ptr<ChannelEntry> ChannelEntry::CopyWithoutChildren() const
{
    // Copied by hand: a field added to ChannelEntry must be added here too, or copies lose it. The
    // counter comes along unchanged.
    auto copy = std::make_unique<ChannelEntry>();
    copy->title = title;
    copy->text = text;
    copy->description = description;
    copy->type = type;
    copy->version = version;
    copy->url = url;
    copy->xmlUrl = xmlUrl;
    copy->htmlUrl = htmlUrl;
    copy->kind = kind;
    copy->flags = flags;
    copy->counter = counter;
    return copy;
}

int ChannelEntry::KindFor(const QString& xmlUrl)
{
    return xmlUrl.isEmpty() ? EntryKindFolder : EntryKindChannel;
}
