// SPDX-License-Identifier: MIT
#include "cli/CliStandardInput.h"

#include "cli/CliText.h"
#include "feeds/XmlNode.h"
#include "platform/ErrorCodes.h"

#include <QDir>

#include <cerrno>
#include <unistd.h>

// Lets a command read standard input where it expects a file, by copying the stream into a
// temporary file and handing out that file's name. Other arguments pass through unchanged.
QString CliStandardInput::Shown(const QString& argument)
{
    return Names(argument) ? CliText(platform::StringId::CliStandardInput) : argument;
}

QString CliStandardInput::FileFor(const QString& argument)
{
    if (!Names(argument))
        return argument;
    m_file.setFileTemplate(QDir::temp().filePath(QStringLiteral("podcasts-cli-stdin.XXXXXX")));
    if (!m_file.open()) {
        m_problem = CliText(platform::StringId::CliNoTemporaryForStandardInput, {m_file.errorString()});
        return QString();
    }
    char block[65536];
    qint64 total = 0;
    // At exactly the limit one more read is made, and the loop ends once the total is past it. An
    // oversized input thus leaves a file above the limit, by at most one block of 65536 bytes.
    while (total <= kMaxXmlDocumentBytes) {
        const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
        // A signal that interrupts the read is no error; the same block is asked for again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_problem = CliText(platform::StringId::CliStandardInput) + QStringLiteral(": ")
                + platform::ErrorText(platform::ErrorFromErrno(errno));
            return QString();
        }
        if (n == 0)
            break;
        if (m_file.write(block, n) != n) {
            m_problem = CliText(platform::StringId::CliStandardInputNotKept, {m_file.errorString()});
            return QString();
        }
        total += n;
    }
    // The reader opens the file by name, so bytes still in this object's buffer would be missing
    // from what it sees.
    if (!m_file.flush()) {
        m_problem = CliText(platform::StringId::CliStandardInputNotKept, {m_file.errorString()});
        return QString();
    }
    return m_file.fileName();
}
