// SPDX-License-Identifier: MIT
#include "ProgramOptions.h"

// Answers --help, -h and --version with fixed text and leaves the printing to the caller. It looks
// only at the list it is given, so it can run before any application object exists; an empty
// optional tells the caller to start the program.
std::optional<QByteArray> ProgramOptions::Answer(const QStringList& arguments)
{
    const QStringList options = arguments.mid(1);
    if (options.contains(QLatin1String("--help")) || options.contains(QLatin1String("-h"))) {
        return QByteArrayLiteral(
            "Usage: podcasts [URL | FILE]\n"
            "       podcasts -reload\n"
            "A podcast client in one phone-sized window. Only one runs per user: starting it\n"
            "again brings the running window to the front.\n"
            "\n"
            "  URL          a feed link (feed:, podcast:, itpc:, pcast:, http:, https:),\n"
            "               handed to the Enter URL screen\n"
            "  FILE         a feed or OPML file, by its path or a file:// URL\n"
            "  -reload      asks the running window to refresh its list\n"
            "  -h, --help   shows this text\n"
            "  --version    shows the version\n"
            "\n"
            "Without a display, podcasts-cli does the same work on the command line\n"
            "(podcasts-cli --help). More in podcasts(1).\n");
    }
    // Tested after help, which therefore wins when both are given. Either option counts at any
    // position after the program name.
    if (options.contains(QLatin1String("--version")))
        return QByteArrayLiteral("podcasts " PODCASTS_VERSION "\n");
    return std::nullopt;
}
