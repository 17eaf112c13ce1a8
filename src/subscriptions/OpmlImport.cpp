// SPDX-License-Identifier: MIT
#include "subscriptions/OpmlImport.h"

#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "subscriptions/AppModel.h"
#include "util/TextUtil.h"

namespace StringId = platform::StringId;
using platform::Strings;

QString OpmlImportResult::Message() const
{
    return detail.isEmpty() ? text : text + QStringLiteral("\r\n(") + detail + QLatin1Char(')');
}

OpmlImportResult OpmlImport::FromFile(const QString& devicePath)
{
    return FromRead(OpmlReader::Read(devicePath));
}

OpmlImportResult OpmlImport::FromHostFile(const QString& hostPath)
{
    return FromRead(OpmlReader::ReadHost(hostPath));
}

OpmlImportResult OpmlImport::FromRead(OpmlReadResult read)
{
    OpmlImportResult result;
    if (!read.tree || read.tree->entries.empty()) {
        result.outcome = OpmlImportResult::Outcome::Incorrect;
        result.text = Strings::Get(StringId::OpmlIncorrect);
        result.detail
            = read.tree ? QStringLiteral("the file has no outlines") : OpmlReader::FailureText(read.failure);
        return result;
    }

    AppModel& model = AppModel::Instance();
    if (!model.Tree()) {
        // The subscription file could not be read: nothing may be saved over
        // it, so nothing can be added either.
        result.outcome = OpmlImportResult::Outcome::NotSaved;
        result.text = Strings::Get(StringId::ImportNotSaved);
        return result;
    }
    const std::size_t before = model.Tree()->entries.size();
    result.added = model.ImportEntries(read.tree->entries, true);
    if (result.added == 0) {
        // Nothing changed, so the subscription file is left exactly as it is.
        result.outcome = OpmlImportResult::Outcome::NothingNew;
        result.text = Strings::Get(StringId::AllImportedChannelsExist);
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
    return result;
}
