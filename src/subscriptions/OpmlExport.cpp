// SPDX-License-Identifier: MIT
#include "subscriptions/OpmlExport.h"

#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/HostPath.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "subscriptions/OpmlWriter.h"
#include "subscriptions/SubscriptionStore.h"
#include "util/TextUtil.h"

#include <QDir>
#include <QFileInfo>

namespace StringId = platform::StringId;
using platform::Strings;

namespace {

// Both exports end here, so success and failure differ only in the flag and the template the path
// is put into. The refusal field stays empty; ToHostFile fills it in afterwards.
OpmlExportResult Report(bool written, const QString& shownPath)
{
    OpmlExportResult result;
    result.written = written;
    result.text
        = FormatText(Strings::Get(written ? StringId::FileCreated : StringId::FileCreateFailed), {shownPath});
    return result;
}

} // namespace

QString OpmlExport::DefaultFolder() { return CSettings::MakePodcastsFolder(); }

QString OpmlExport::ChooserFolder()
{
    const QString home = QLatin1Char('\\') + platform::Device::kHomeFolder;
    // Being mapped is not enough: the folder must exist at that moment too, otherwise the chooser
    // falls back to DefaultFolder.
    if (platform::Device::IsMappedFolder(platform::Device::kHomeFolder)
        && platform::FileSystem::IsFolder(home))
        return home;
    return DefaultFolder();
}

OpmlExportResult OpmlExport::ToFile(const SubscriptionStore& store, const QString& devicePath)
{
    const ChannelTree* tree = store.Tree();
    const int slash = devicePath.lastIndexOf(QLatin1Char('\\'));
    // For "\A\b.opml" the last backslash is at 2 and the folder is "\A". For "\b.opml" it is at 0,
    // where left(0) would give an empty name, so the root is named instead.
    const QString folder = slash <= 0 ? QStringLiteral("\\") : devicePath.left(slash);
    // A file name must follow the last backslash: "\A\" has slash 2 and size 3, so 3 < 3 fails and
    // nothing is written. A path without a backslash gives -1 and fails too.
    const bool named = slash >= 0 && slash + 1 < devicePath.size();
    const bool written
        = tree && named && platform::FileSystem::IsFolder(folder) && OpmlWriter::WriteFile(*tree, devicePath);
    // A file written is named as the desktop finds it too.
    return Report(written, written ? platform::HostPath::AfterDevicePath(devicePath) : devicePath);
}

OpmlExportResult OpmlExport::ToHostFile(
    const SubscriptionStore& store, const QString& hostPath, platform::AtomicFile::Special special)
{
    const ChannelTree* tree = store.Tree();
    const QFileInfo info(hostPath);
    const QString refusal = hostPath.isEmpty() ? QString() : platform::AtomicFile::Refusal(hostPath, special);
    // The order matters: the tree is tested before it is dereferenced, and the writer runs only
    // once the path is not empty, not refused and its folder exists.
    const bool written = tree && !hostPath.isEmpty() && refusal.isEmpty() && info.absoluteDir().exists()
        && OpmlWriter::WriteHostFile(*tree, hostPath, platform::AtomicFile::Previous::Drop, special);
    OpmlExportResult result = Report(written, hostPath);
    result.refusal = refusal;
    return result;
}
