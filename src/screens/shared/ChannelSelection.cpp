// SPDX-License-Identifier: MIT
#include "screens/shared/ChannelSelection.h"

#include "subscriptions/SubscriptionStore.h"

// Keeps one current channel as a plain pointer and checks it against the store before use, so a
// record that left the list gives way to the first one. A reload may replace the records, so the
// channel is carried across by its feed address: read it, reload, look it up again.
ChannelSelection::ChannelSelection(SubscriptionStore& store)
    : m_store(store)
{
    m_store.AddUnlistHandler(this, [this](const Channel* record) {
        // A null record clears the selection whichever channel was current.
        if (!record || record == m_current)
            m_current = nullptr;
    });
}

ChannelSelection::~ChannelSelection() { m_store.RemoveUnlistHandler(this); }

void ChannelSelection::Set(Channel* record)
{
    if (m_store.IsListed(record))
        m_current = record;
    else
        m_current = m_store.Channels().empty() ? nullptr : m_store.Channels().front().get();
}

Channel* ChannelSelection::Get()
{
    if (!m_store.IsListed(m_current))
        m_current = m_store.Channels().empty() ? nullptr : m_store.Channels().front().get();
    return m_current;
}

QString ChannelSelection::CurrentUrl()
{
    // Only the record kept, not the first one Get would fall back to.
    const Channel* current = m_store.IsListed(m_current) ? m_current : nullptr;
    return current && current->entry ? current->entry->xmlUrl : QString();
}

void ChannelSelection::Refind(const QString& url)
{
    // Without an address the pointer stays as the reload left it, and Get checks it later.
    if (!url.isEmpty())
        Set(m_store.Index().FindChannelByUrl(url));
}

bool ChannelSelection::ReloadIfChanged()
{
    const QString url = CurrentUrl();
    if (!m_store.ReloadIfChanged())
        return false;
    Refind(url);
    return true;
}

void ChannelSelection::Reload()
{
    const Channel* current = Get();
    const QString url = current && current->entry ? current->entry->xmlUrl : QString();
    m_store.LoadTree();
    Refind(url);
}
