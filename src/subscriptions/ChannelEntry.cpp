// SPDX-License-Identifier: MIT
#include "subscriptions/ChannelEntry.h"

std::unique_ptr<ChannelEntry> ChannelEntry::CopyWithoutChildren() const
{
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
