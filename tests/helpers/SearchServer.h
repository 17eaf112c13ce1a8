// SPDX-License-Identifier: MIT
// One loopback server that answers like each podcast directory, from the
// fixtures in tests/data/search/, and like the feeds those answers name.
// Configure() points the program's search settings at it.
#pragma once

#include "helpers/LoopbackServer.h"
#include "platform/Registry.h"
#include "subscribe/SearchDirectory.h"

#include <QFile>
#include <QMutex>
#include <QStringList>

#include <map>
#include <string>

// Answers directory searches with prepared files. The constructor binds one path per directory; a
// request there records its query, looks up the Answer that Set() stored and sends its fixture,
// with this server's own address filled in, so that a result leads to a feed served here too.
// Configure() copies the address and port as they are when it is called. m_mutex guards the three
// maps, which the test and the request handlers share.
class SearchServer {
public:
    /// How one directory answers.
    struct Answer {
        std::string fixture; ///< file of tests/data/search; empty with a status
        int status = 200;
        // Zero or less answers at once; a positive delay passes through Stall() before the
        // response is filled.
        int delayMs = 0;
    };

    SearchServer()
    {
        Route("/itunes/search", SearchDirectory::Itunes, "term");
        Route("/gpodder/search.json", SearchDirectory::Gpodder, "q");
        Route("/fyyd/search/podcast", SearchDirectory::Fyyd, "title");
        Route("/podcastsearchservice/v1b/searchapi.php", SearchDirectory::Rss, "keywords");
        // The name can hold only letters, digits and underscores, so it goes into the XML
        // unescaped: /feeds/news gives "Feed news" with the item "Episode of news". The name
        // "broken" gets an HTML page without an error status, so only the content shows that it is
        // no feed.
        m_server.Http().Get(R"(/feeds/(\w+))", [this](const httplib::Request& q, httplib::Response& r) {
            const std::string name = q.matches[1];
            if (name == "broken") {
                r.set_content(Fixture("error_page.html"), "text/html");
                return;
            }
            r.set_content("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Feed " + name
                    + "</title><item><title>Episode of " + name + "</title></item></channel></rss>",
                "application/rss+xml");
        });
    }

    bool Start() { return m_server.Start(); }
    LoopbackServer& Server() { return m_server; }

    // Replaces the whole answer: fields left out go back to status 200 and no delay. A request
    // that has already copied its answer keeps the old one.
    void Set(SearchDirectory::Id id, Answer answer)
    {
        QMutexLocker lock(&m_mutex);
        m_answers[id] = std::move(answer);
    }

    /// The keywords the directory last received, decoded.
    QString Received(SearchDirectory::Id id)
    {
        QMutexLocker lock(&m_mutex);
        // Before the first request this adds and returns an empty string, which is why the method
        // is not const.
        return m_received[id];
    }
    /// Every query parameter of the directory's last request.
    std::multimap<std::string, std::string> Params(SearchDirectory::Id id)
    {
        QMutexLocker lock(&m_mutex);
        return m_params[id];
    }

    /// The settings point at this server; `directories` in the setting's form.
    void Configure(platform::Registry& registry, const QString& directories)
    {
        const QString key = QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings");
        // Three directories get a full URL, but Rss gets only host and port, so the path bound for
        // it in the constructor has to match the one the program asks for.
        const auto set = [&](const QString& name, const QString& value) {
            registry.SetString(platform::Hive::CurrentUser, key, name, value);
        };
        set(SearchDirectory::kDirectoriesValue, directories);
        set(SearchDirectory::kItunesUrlValue, m_server.Url(QStringLiteral("/itunes/search")));
        set(SearchDirectory::kGpodderUrlValue, m_server.Url(QStringLiteral("/gpodder/search.json")));
        set(SearchDirectory::kFyydUrlValue, m_server.Url(QStringLiteral("/fyyd/search/podcast")));
        set(SearchDirectory::kRssHostValue, QStringLiteral("127.0.0.1:%1").arg(m_server.Port()));
    }

    /// The fixtures of the merged case: every directory with overlapping results.
    void AnswerAllFour()
    {
        Set(SearchDirectory::Rss, {"rss_two.xml"});
        Set(SearchDirectory::Itunes, {"itunes_three.json"});
        Set(SearchDirectory::Gpodder, {"gpodder_two.json"});
        Set(SearchDirectory::Fyyd, {"fyyd_two.json"});
    }

    QString Url(const QString& path) const { return m_server.Url(path); }

private:
    // The query is recorded before the delay and whatever the status, so Received() and Params()
    // also show requests that were stalled or answered with an error.
    void Route(const char* path, SearchDirectory::Id id, const char* keywordParam)
    {
        m_server.Http().Get(path, [this, id, keywordParam](const httplib::Request& q, httplib::Response& r) {
            Answer answer;
            {
                // The answer is copied and the lock released before the stall; otherwise one slow
                // directory would hold up the others and the test's own calls.
                QMutexLocker lock(&m_mutex);
                m_received[id] = QString::fromStdString(q.get_param_value(keywordParam));
                m_params[id] = std::multimap<std::string, std::string>(q.params.begin(), q.params.end());
                answer = m_answers[id];
            }
            if (answer.delayMs > 0 && !m_server.Stall(answer.delayMs))
                return;
            // A directory without a Set() gets a default Answer: status 200 and no body.
            r.status = answer.status;
            if (!answer.fixture.empty())
                r.set_content(Fixture(answer.fixture),
                    answer.fixture.ends_with(".json") ? "application/json" : "text/xml");
        });
    }

    // Reads the file anew for each answer and puts the current URL and port in place of the marks,
    // so fixtures need no fixed port. A file that cannot be opened gives an empty body.
    std::string Fixture(const std::string& name) const
    {
        QFile file(QStringLiteral(TEST_DATA_DIR "/search/") + QString::fromStdString(name));
        if (!file.open(QIODevice::ReadOnly))
            return std::string();
        QString text = QString::fromUtf8(file.readAll());
        text.replace(QStringLiteral("@BASE@"), m_server.Url(QString()));
        text.replace(QStringLiteral("@PORT@"), QString::number(m_server.Port()));
        return text.toStdString();
    }

    LoopbackServer m_server;
    QMutex m_mutex;
    std::map<int, Answer> m_answers;
    std::map<int, QString> m_received;
    std::map<int, std::multimap<std::string, std::string>> m_params;
};
