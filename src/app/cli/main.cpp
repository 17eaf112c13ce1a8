// SPDX-License-Identifier: MIT
#include "cli/CliCommand.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

std::vector<const CliCommand*>& Registry()
{
    static std::vector<const CliCommand*> commands;
    return commands;
}

void PrintUsage(FILE* to)
{
    std::fprintf(to, "Usage: podcasts-cli COMMAND [options] [arguments]\n\nCommands:\n");
    for (const CliCommand* c : CliCommand::All())
        std::fprintf(to, "  %-14s %s\n", qPrintable(c->name), qPrintable(c->summary));
    std::fprintf(to, "\nRun 'podcasts-cli COMMAND --help' for a command's options.\n");
}

} // namespace

CliCommand::CliCommand(const char* n, const char* s, Run r)
    : name(QString::fromUtf8(n))
    , summary(QString::fromUtf8(s))
    , run(std::move(r))
{
    Registry().push_back(this);
}

const std::vector<const CliCommand*>& CliCommand::All() { return Registry(); }

void CliError(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

void CliOut(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("podcasts-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PODCASTS_VERSION));

    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h")) {
        PrintUsage(args.size() < 2 ? stderr : stdout);
        return args.size() < 2 ? 2 : 0;
    }
    if (args[1] == QLatin1String("--version")) {
        std::printf("podcasts-cli %s\n", PODCASTS_VERSION);
        return 0;
    }
    for (const CliCommand* c : CliCommand::All()) {
        if (c->name == args[1]) {
            QStringList commandArgs = args.mid(2);
            commandArgs.prepend(QStringLiteral("podcasts-cli ") + c->name);
            return c->run(commandArgs);
        }
    }
    CliError(QStringLiteral("podcasts-cli: unknown command '%1'").arg(args[1]));
    PrintUsage(stderr);
    return 2;
}
