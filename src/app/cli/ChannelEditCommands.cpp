// SPDX-License-Identifier: MIT
// rename and set-url: a channel's new title or feed address, with its
// cached feed and downloaded files following it.
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "cli/CliText.h"
#include "cli/EpisodeCli.h"
#include "episodes/EpisodeStateStore.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "subscriptions/ChannelEdit.h"
#include "util/TextUtil.h"

#include <QCommandLineParser>

namespace {

/// Refusals of what the user typed end with 2, like an unknown title;
/// a move or a save that failed with 1.
int Edit(const QStringList& args, const QString& description, const QString& valueName,
    const QString& valueText, bool newTitle)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("TITLE"), QStringLiteral("The channel's title or feed address."));
    parser.addPositionalArgument(valueName, valueText);
    int exitCode = 0;
    // Parsing comes before any other work: CliReference::Describe runs the command with --help to
    // collect its help text, and CliParse must end it here, before a session is opened. CliParse
    // sets exitCode: 0 after the help, 2 after an unknown option.
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    const QStringList pos = parser.positionalArguments();
    // args[0] holds the program and the command together, such as "podcasts-cli rename", so it
    // serves as the prefix of the error lines below.
    const QString command = args.value(0);
    // A title with spaces that was not quoted arrives as more than two arguments and is refused
    // here, before anything is opened.
    if (pos.size() != 2) {
        CliError(
            command + QStringLiteral(": ") + CliText(platform::StringId::CliGiveTitleAndValue, {valueName}));
        return 2;
    }
    CliSession session;
    if (!session.Open(CliSession::Access::Write))
        return 1;
    Channel* record = session.FindChannel(pos[0]);
    if (!record)
        return 2;
    EpisodeStateStore& states = CliEpisodeStates(session);
    // Taken before the edit, because Apply may change the record this key is made from. Afterwards
    // the old key could not be worked out, and MoveChannel needs it to find the states.
    const QString statesBefore = EpisodeStateStore::ChannelKey(*record);
    // Only one of the two values is filled, the title for rename and the address for set-url; the
    // other is passed as a null QString. The record is read again after this call for its new key,
    // so the pointer must still lead to the edited channel.
    const ChannelEditResult result = ChannelEdit::Apply(session.Subscriptions(), session.Core().Settings(),
        record, newTitle ? pos[1] : QString(), newTitle ? QString() : pos[1]);
    switch (result.outcome) {
    case ChannelEditResult::Outcome::Changed:
        // The episode states are kept by feed address: they follow a move.
        if (!states.MoveChannel(statesBefore, EpisodeStateStore::ChannelKey(*record))) {
            // The edit has already been applied at this point and nothing here takes it back: the
            // 1 reports only that the episode states were not saved under the new key.
            CliError(command + QStringLiteral(": ")
                + FormatText(platform::Strings::Get(platform::StringId::EpisodeStatesNotSaved),
                    {states.SaveProblem()}));
            return 1;
        }
        return 0;
    case ChannelEditResult::Outcome::Unchanged:
        return 0;
    case ChannelEditResult::Outcome::Refused:
        CliError(command + QStringLiteral(": ") + ChannelEdit::Text(result, &CliHostPath));
        // A folder in the way is a matter of the disk, not of what was typed, so this one refusal
        // ends with 1.
        return result.cause == ChannelEditResult::Cause::FolderInTheWay ? 1 : 2;
    case ChannelEditResult::Outcome::Failed:
        CliError(command + QStringLiteral(": ") + ChannelEdit::Text(result, &CliHostPath));
        return 1;
    }
    return 1;
}

// The argument names also steer the completion scripts: CliReference completes an argument named
// TITLE from the subscriptions, while NEW matches none of its rules and stays free text.
int Rename(const QStringList& args)
{
    return Edit(args,
        QStringLiteral("Gives a channel a new title. Its cached feed and its download folders are renamed "
                       "with it, so the episodes already downloaded are still found."),
        QStringLiteral("NEW"), QStringLiteral("The new title; no other channel may have it."), true);
}

int SetUrl(const QStringList& args)
{
    return Edit(args,
        QStringLiteral("Subscribes a channel at a new feed address, for a feed that moved. The channel "
                       "keeps its title, its cached feed and its downloaded files until the next update."),
        QStringLiteral("URL"), QStringLiteral("The feed's new http or https address."), false);
}

const CliCommand renameCommand("rename", "Give a channel a new title", Rename);
const CliCommand setUrlCommand("set-url", "Give a channel the new address of a feed that moved", SetUrl);

} // namespace
