// SPDX-License-Identifier: MIT
#include "subscribe/FeedAddFailure.h"

#include "net/HttpTransfer.h"
#include "net/TransferFailureText.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "util/TextUtil.h"

using platform::Strings;

namespace {

// Joins a first line, made from a string id and the address, with the cause after a line break.
// The three public calls differ in the id they pick and in the source of the cause: the transfer,
// the feed parser or a storage error code. An empty cause leaves the first line alone, without a
// trailing break.
QString WithCause(int id, const QString& url, const QString& cause)
{
    const QString first = FormatText(Strings::Get(id), {url});
    return cause.isEmpty() ? first : first + QStringLiteral("\r\n") + cause;
}

} // namespace

QString FeedAddFailure::TransferFailed(const QString& url, const HttpTransfer& transfer)
{
    return WithCause(platform::StringId::CannotAddChannel, url, transfer.FailureReason());
}

QString FeedAddFailure::NotAFeed(const QString& url, FeedParseFailure failure, const QString& devicePath)
{
    return WithCause(platform::StringId::UnsupportedUrl, url, FeedFailureText(failure, devicePath));
}

QString FeedAddFailure::NotStored(const QString& url, std::uint32_t error)
{
    return WithCause(platform::StringId::CannotAddChannel, url, TransferFailureText::Storage(error));
}
