// SPDX-License-Identifier: MIT
// The OPML files collected from other projects, and a name for each that a
// test name can carry.
#pragma once

#include <QDirIterator>
#include <QString>
#include <QStringList>

#include <cctype>
#include <string>
#include <vector>

inline QString PeerDataDir() { return QStringLiteral(PEER_DATA_DIR); }

/// Paths relative to the peer data folder: every file of opml/ that is not a
/// licence, manifest or note, and newsboat's own copies of its OPML files.
inline std::vector<std::string> PeerOpmlFiles()
{
    QStringList files;
    QDirIterator opml(PeerDataDir() + QStringLiteral("/opml"),
        {QStringLiteral("*.opml"), QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (opml.hasNext())
        files << opml.next().mid(PeerDataDir().size() + 1);
    QDirIterator newsboat(
        PeerDataDir() + QStringLiteral("/newsboat/test/data"), {QStringLiteral("*.opml")}, QDir::Files);
    while (newsboat.hasNext())
        files << newsboat.next().mid(PeerDataDir().size() + 1);
    files.sort();
    std::vector<std::string> out;
    for (const QString& f : files)
        out.push_back(f.toStdString());
    return out;
}

inline std::string TestNameOf(const std::string& path)
{
    std::string name;
    for (const char c : path)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}
