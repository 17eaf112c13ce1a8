// SPDX-License-Identifier: MIT
// podcasts-cli speaks the language the locale asks for: its refusals, usage
// errors and results in German under a German LANG or LC_MESSAGES, and
// exactly the English texts otherwise.
#include "helpers/CliProcess.h"
#include "helpers/LoopbackServer.h"
#include "helpers/ScopedEnv.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kCli = QStringLiteral(PODCASTS_CLI);

std::string Rss(const char* title)
{
    return std::string("<rss version=\"2.0\"><channel><title>") + title
        + "</title><item><title>%2 One</title>"
          "<enclosure url=\"/one.mp3\" type=\"audio/mpeg\" length=\"3\"/></item></channel></rss>";
}

/// The locale variables of one run (LC_ALL stays empty).
struct Locale {
    const char* lang;
    const char* messages;
    bool german = false;
};

/// One message: the command, where it is printed, its exit code and its text
/// in each language (the English one byte for byte as before): the whole first
/// line of an error or its beginning, a part of what goes to standard output.
struct Message {
    const char* what;
    QStringList args;
    int exitCode;
    bool onStandardError;
    QString german;
    QString english;
};

class CliLanguage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // /a.xml and /b.xml are two shows of one title.
        server.Http().Get(R"(/\w+\.xml)", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(Rss("Show"), "application/rss+xml");
        });
        server.Http().Get("/one.mp3",
            [](const httplib::Request&, httplib::Response& r) { r.set_content("abc", "audio/mpeg"); });
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(m_root.isValid());
        const CliRun subscribed = Run({"C", ""}, {QStringLiteral("subscribe"), Feed("a")});
        ASSERT_EQ(subscribed.exitCode, 0) << subscribed.err.constData();
    }

    CliRun Run(const Locale& locale, const QStringList& args)
    {
        // An empty value counts as unset for the program.
        const ScopedEnv all("LC_ALL", "");
        const ScopedEnv messages("LC_MESSAGES", locale.messages);
        const ScopedEnv lang("LANG", locale.lang);
        return RunProgram(kCli, args);
    }

    QString Feed(const char* name) const { return server.Url(QStringLiteral("/%1.xml").arg(name)); }

    LoopbackServer server;
    QTemporaryDir m_root;
    ScopedEnv m_env {"PODCASTS_DEVICE_ROOT", m_root.filePath(QStringLiteral("device")).toUtf8()};
};

} // namespace

TEST_F(CliLanguage, MessagesFollowLangAndLcMessages)
{
    const QString exported = m_root.filePath(QStringLiteral("out.opml"));
    const CliRun downloaded = Run({"C", ""},
        {QStringLiteral("download"), QStringLiteral("--quiet"), QStringLiteral("Show"), QStringLiteral("1")});
    ASSERT_EQ(downloaded.exitCode, 0) << downloaded.err.constData();
    const std::vector<Message> messages = {
        {"an unknown channel", {QStringLiteral("episodes"), QStringLiteral("Nope")}, 2, true,
            QStringLiteral("podcasts-cli: kein Kanal „Nope“\n"),
            QStringLiteral("podcasts-cli: no channel \"Nope\"\n")},
        // A feed's title goes in once, placeholder and all.
        {"an episode downloaded already",
            {QStringLiteral("download"), QStringLiteral("Show"), QStringLiteral("1")}, 0, true,
            QStringLiteral("podcasts-cli download: „%2 One“ ist schon vorhanden: "),
            QStringLiteral("podcasts-cli download: \"%2 One\" is there already: ")},
        {"a title another channel has", {QStringLiteral("subscribe"), Feed("b")}, 1, true,
            QStringLiteral("podcasts-cli subscribe: Der Titel \"Show\" gehört bereits dem Kanal unter %1. "
                           "Geben Sie diesem Kanal mit --title NAME einen anderen Titel.\n")
                .arg(Feed("a")),
            QStringLiteral("podcasts-cli subscribe: The title \"Show\" is taken by the channel at %1. "
                           "Give this one another with --title NAME.\n")
                .arg(Feed("a"))},
        {"a usage error", {QStringLiteral("fetch"), Feed("a")}, 2, true,
            QStringLiteral("podcasts-cli fetch: URL und FILE erwartet\n"),
            QStringLiteral("podcasts-cli fetch: expected URL and FILE\n")},
        {"an unknown command", {QStringLiteral("frobnicate")}, 2, true,
            QStringLiteral("podcasts-cli: unbekannter Befehl 'frobnicate'\n"),
            QStringLiteral("podcasts-cli: unknown command 'frobnicate'\n")},
        // A text of the command line with a text of its own inside.
        {"a value a setting refuses",
            {QStringLiteral("config"), QStringLiteral("Theme"), QStringLiteral("pink")}, 2, true,
            QStringLiteral("podcasts-cli config: Theme erwartet auto, light oder dark, nicht „pink“\n"),
            QStringLiteral("podcasts-cli config: Theme takes auto, light or dark, not \"pink\"\n")},
        {"the export's file", {QStringLiteral("export"), exported}, 0, false,
            exported + QStringLiteral("\nerstellt.\n"), exported + QStringLiteral("\ncreated.\n")},
        {"the update's summary", {QStringLiteral("update"), QStringLiteral("Show")}, 0, false,
            QStringLiteral(" unverändert (nicht geändert), 0 fehlgeschlagen, "),
            QStringLiteral(" unchanged (not modified), 0 failed, ")},
    };
    const Locale locales[] = {
        {"de_DE.UTF-8", "", true},
        {"de_AT.UTF-8", "", true},
        // LC_MESSAGES decides over LANG, both ways.
        {"en_US.UTF-8", "de_DE.UTF-8", true},
        {"de_DE.UTF-8", "C", false},
        {"C", "", false},
        {"", "", false},
    };
    for (const Locale& locale : locales) {
        for (const Message& m : messages) {
            SCOPED_TRACE(
                std::string(m.what) + " with LANG=" + locale.lang + " LC_MESSAGES=" + locale.messages);
            const CliRun run = Run(locale, m.args);
            ASSERT_TRUE(run.finished);
            EXPECT_EQ(run.exitCode, m.exitCode) << run.err.constData();
            const QString printed = QString::fromUtf8(m.onStandardError ? run.err : run.out);
            const QString& wanted = locale.german ? m.german : m.english;
            // An error is the first line (the usage may follow it).
            EXPECT_TRUE(m.onStandardError ? printed.startsWith(wanted) : printed.contains(wanted))
                << "printed: " << printed.toStdString();
        }
    }
}
