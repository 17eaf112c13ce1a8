// SPDX-License-Identifier: MIT
#include "PodcastsApp.h"
#include "ProgramOptions.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // Answered before anything looks for a display: a terminal without one
    // asks these too.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const std::optional<QByteArray> text = ProgramOptions::Answer(arguments)) {
        std::fwrite(text->constData(), 1, size_t(text->size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return PodcastsApp::Main(argc, argv);
}
