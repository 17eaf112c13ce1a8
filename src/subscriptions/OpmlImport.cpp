// SPDX-License-Identifier: MIT
#include "subscriptions/OpmlImport.h"

#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "subscriptions/SubscriptionStore.h"
#include "util/TextUtil.h"

#include <QUrl>

namespace StringId = platform::StringId;
using platform::Strings;

namespace {

// What the URL import takes too: a web address with a host. Anything else
// (script, data, local file, relative or other protocols) is never fetched.
bool IsImportableAddress(const QString& address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

// Makes each channel with an address that is not imported a plain folder of
// the file's tree, so the import passes it by but still reaches the channels
// inside it. Returns how many there were. The tree is only as deep as the
// parser lets elements nest.
int SkipUnimportable(std::vector<std::unique_ptr<ChannelEntry>>& entries)
{
    int skipped = 0;
    for (const auto& entry : entries) {
        if (!entry)
            continue;
        if (!entry->xmlUrl.isEmpty() && !IsImportableAddress(entry->xmlUrl)) {
            entry->xmlUrl.clear();
            entry->kind = ChannelEntry::KindFor(entry->xmlUrl);
            ++skipped;
        }
        skipped += SkipUnimportable(entry->children);
    }
    return skipped;
}

// Why a file gave less than it holds, when it did.
QString DamageText(const OpmlReadResult& read)
{
    if (read.tooDeep)
        return Strings::Get(StringId::OpmlTooDeep);
    if (!read.wellFormed)
        return Strings::Get(StringId::OpmlDamaged);
    return QString();
}

} // namespace

QString OpmlImportResult::Message() const
{
    QString message = text;
    for (const QString& note : notes)
        message += QStringLiteral("\r\n") + note;
    if (!detail.isEmpty())
        message += QStringLiteral("\r\n(") + detail + QLatin1Char(')');
    return message;
}

OpmlImportResult OpmlImport::FromFile(SubscriptionStore& store, const QString& devicePath)
{
    return FromRead(store, OpmlReader::Read(devicePath));
}

OpmlImportResult OpmlImport::FromHostFile(SubscriptionStore& store, const QString& hostPath)
{
    return FromRead(store, OpmlReader::ReadHost(hostPath));
}

OpmlImportResult OpmlImport::FromRead(SubscriptionStore& model, OpmlReadResult read)
{
    OpmlImportResult result;
    const QString damage = read.tree ? DamageText(read) : QString();
    if (!read.tree || read.tree->entries.empty()) {
        if (!damage.isEmpty()) {
            result.outcome
                = read.tooDeep ? OpmlImportResult::Outcome::TooDeep : OpmlImportResult::Outcome::Damaged;
            result.text = damage;
            return result;
        }
        result.outcome = OpmlImportResult::Outcome::Incorrect;
        result.text = Strings::Get(StringId::OpmlIncorrect);
        result.detail
            = read.tree ? QStringLiteral("the file has no outlines") : OpmlReader::FailureText(read.failure);
        return result;
    }

    if (!model.Tree()) {
        // The subscription file could not be read: nothing may be saved over
        // it, so nothing can be added either.
        result.outcome = OpmlImportResult::Outcome::NotSaved;
        result.text = Strings::Get(StringId::ImportNotSaved);
        return result;
    }
    result.skipped = SkipUnimportable(read.tree->entries);
    const QString skippedNote = result.skipped > 0
        ? FormatText(Strings::Get(StringId::OpmlChannelsSkipped), {QString::number(result.skipped)})
        : QString();

    const std::size_t before = model.Tree()->entries.size();
    result.added = model.ImportEntries(read.tree->entries, true);
    if (result.added == 0) {
        // Nothing changed, so the subscription file is left exactly as it is.
        // "All added" is said only when the whole file was read and every
        // channel in it is subscribed.
        if (!damage.isEmpty()) {
            result.outcome
                = read.tooDeep ? OpmlImportResult::Outcome::TooDeep : OpmlImportResult::Outcome::Damaged;
            result.text = damage;
        } else if (read.channels == 0) {
            result.outcome = OpmlImportResult::Outcome::NoChannels;
            result.text = Strings::Get(StringId::OpmlNoChannels);
        } else {
            result.outcome = OpmlImportResult::Outcome::NothingNew;
            result.text = Strings::Get(
                result.skipped > 0 ? StringId::NoChannelAdded : StringId::AllImportedChannelsExist);
        }
        if (!skippedNote.isEmpty())
            result.notes << skippedNote;
        return result;
    }
    if (!model.SaveTree()) {
        model.WithdrawEntriesAfter(before);
        platform::Trace::Tob(QStringLiteral("OpmlImport::FromRead"),
            QStringLiteral("the subscription file could not be written; %1 channel(s) taken back")
                .arg(result.added));
        result.outcome = OpmlImportResult::Outcome::NotSaved;
        result.added = 0;
        result.text = Strings::Get(StringId::ImportNotSaved);
        return result;
    }
    result.outcome = OpmlImportResult::Outcome::Added;
    result.text = FormatText(Strings::Get(StringId::ChannelsAdded), {QString::number(result.added)});
    if (!damage.isEmpty())
        result.notes << damage;
    if (!skippedNote.isEmpty())
        result.notes << skippedNote;
    return result;
}
