// The update check against a small HTTP server on the loopback interface.
#include "platform/Dialogs.h"
#include "resources/Messages.h"
#include "yarn/UpdateCheck.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace yarn;

namespace {

// Answers every request with Status and Body, then closes.
class TLoopbackServer {
public:
    TLoopbackServer()
    {
        // Port 0 lets the system pick a free port, which Url reads back.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request may come in several pieces, so they are gathered until the blank
                    // line that ends the headers.
                    request_ += s->readAll();
                    if (!request_.contains("\r\n\r\n"))
                        return;
                    ++requests;
                    // Content-Length is taken from Body and the connection is closed after each
                    // answer.
                    s->write("HTTP/1.1 " + Status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                             QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body);
                    s->disconnectFromHost();
                    request_.clear();
                });
                // Each socket deletes itself once the client disconnects.
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/vexo.inf"; }
    QByteArray Status = "200 OK";
    QByteArray Body;
    int requests = 0;

private:
    QTcpServer server_;
    QByteArray request_;
};

constexpr TFileVersion Current{2, 1, 0, 0};
const std::string Page = "https://example.com/vexo-yarn/download";

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Message texts are compared in English; TearDown puts French back.
        resources::SetActiveLanguage(resources::lgEnglish);
        // Stands in for opening a browser: it records the address and reports success.
        OpenDownloadPage = [this](const QUrl& u) {
            opened.push_back(u.toString().toStdString());
            return true;
        };
    }
    void TearDown() override
    {
        OpenDownloadPage = nullptr;
        resources::SetActiveLanguage(resources::lgFrench);
    }
    std::string Text(const char* id) { return resources::MessageText("Main", id); }
    platform::TScopedScriptedDialogs dialogs;
    std::vector<std::string> opened;
};

} // namespace

TEST(UpdateAnswer, ParsesTheVersionAndDate)
{
    const struct {
        const char* text;
        bool ok;
        const char* version;
        const char* date;
    } cases[] = {
        {"[Update]\r\nVersion=2.1.0.5\r\nDate=2026-12-01\r\n", true, "2.1.0.5", "2026-12-01"},
        {"; comment\n[update]\nversion = 3.0 \n", true, "3.0", ""},
        {"[Update]\nVersion=3\nDate=\x01x\x7fy\n", true, "3", "xy"},
        {"[Other]\nVersion=2.2\n", false, "", ""},
        {"[Update]\nVersion=2.2.0.0.1\n", false, "", ""},
        {"[Update]\nVersion=v2.2\n", false, "", ""},
        {"[Update]\nVersion=123456.1\n", false, "", ""},
        {"[Update]\nVersion=\n", false, "", ""},
        {"<html>Not found</html>", false, "", ""},
    };
    // The cases show a section name read in any case, spaces around the key and value trimmed,
    // control characters dropped from the date, and refusals for another section, five parts, a
    // letter, a part too large or an empty version.
    for (const auto& c : cases) {
        TUpdateAnswer a;
        EXPECT_EQ(ParseUpdateAnswer(QByteArray(c.text), a), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(a.Version, c.version);
            EXPECT_EQ(a.Date, c.date);
        }
    }
    TUpdateAnswer a;
    // The length of 20 takes in a zero byte after the text, and such an answer is refused.
    EXPECT_FALSE(ParseUpdateAnswer(QByteArray("[Update]\nVersion=9\n\0", 20), a));
    // An answer longer than MaxUpdateAnswerBytes is refused even though its start is valid.
    EXPECT_FALSE(ParseUpdateAnswer(QByteArray("[Update]\nVersion=9\n") + QByteArray(MaxUpdateAnswerBytes, ' '), a));

    EXPECT_EQ(CompareVersion("2.1", Current), 0);
    EXPECT_EQ(CompareVersion("2.1.0.0", Current), 0);
    EXPECT_GT(CompareVersion("2.1.0.1", Current), 0);
    EXPECT_GT(CompareVersion("2.10", Current), 0);
    EXPECT_LT(CompareVersion("2.0.9.9", Current), 0);
    EXPECT_GT(CompareVersion("3", Current), 0);
}

TEST_F(UpdateCheck, NewerVersionAsksAndOpensTheConfiguredPageOnly)
{
    TLoopbackServer server;
    // The answer names a page of its own: never opened.
    server.Body = "[Update]\r\nVersion=2.2.0.0\r\nDate=01/12/2026\r\nPage=http://elsewhere.invalid/x.exe\r\n";
    dialogs.answers = {platform::idYes};
    // Yes opens the page given by the caller, never the one named in the answer.
    EXPECT_EQ(CheckForUpdates(server.Url(), Page, Current), TUpdateOutcome::PageOpened);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "\nNew version is available 2.2.0.0 date build : 01/12/2026\nWould you like to download now ?");
    EXPECT_EQ(dialogs.messages[0].buttons, platform::mbYesNo);
    EXPECT_EQ(opened, (std::vector<std::string>{Page}));
    // No: nothing opened.
    dialogs.answers = {platform::idNo};
    EXPECT_EQ(CheckForUpdates(server.Url(), Page, Current), TUpdateOutcome::Declined);
    EXPECT_EQ(opened.size(), 1u);
    // Yes without a page, or with one that is no web address: said so.
    for (const std::string& page : {std::string(), std::string("file:///bin/sh")}) {
        dialogs.answers = {platform::idYes};
        EXPECT_EQ(CheckForUpdates(server.Url(), page, Current), TUpdateOutcome::NoPage);
        EXPECT_EQ(dialogs.LastText(), Text("IDS_623"));
    }
    EXPECT_EQ(opened.size(), 1u);
    // Each of the four checks fetched the answer once.
    EXPECT_EQ(server.requests, 4);
}

TEST_F(UpdateCheck, EqualMalformedTooLargeAndHttpErrors)
{
    TLoopbackServer server;
    server.Body = "[Update]\nVersion=2.1.0.0\nDate=today\n";
    // An equal version and an older one both end with no update.
    EXPECT_EQ(CheckForUpdates(server.Url(), Page, Current), TUpdateOutcome::NoUpdate);
    EXPECT_EQ(dialogs.LastText(), "No Update is available!");
    server.Body = "[Update]\nVersion=1.9\n";
    EXPECT_EQ(CheckForUpdates(server.Url(), Page, Current), TUpdateOutcome::NoUpdate);

    server.Body = "<html><body>Welcome</body></html>";
    // A page that is not an update answer, an answer over the size limit and an HTTP error each
    // end in Error, with the same first message and a second part that differs.
    EXPECT_EQ(CheckForUpdates(server.Url(), Page, Current), TUpdateOutcome::Error);
    EXPECT_EQ(dialogs.LastText(), Text("IDS_222") + Text("IDS_624"));

    server.Body = "[Update]\nVersion=9.0\n" + QByteArray(MaxUpdateAnswerBytes * 4, '#');
    EXPECT_EQ(CheckForUpdates(server.Url(), Page, Current), TUpdateOutcome::Error);
    EXPECT_EQ(dialogs.LastText(), Text("IDS_222") + Text("IDS_625"));

    server.Status = "404 Not Found";
    server.Body = "[Update]\nVersion=9.0\n";
    EXPECT_EQ(CheckForUpdates(server.Url(), Page, Current), TUpdateOutcome::Error);
    EXPECT_EQ(dialogs.LastText().rfind(Text("IDS_222"), 0), 0u);
    EXPECT_GT(dialogs.LastText().size(), Text("IDS_222").size());
    EXPECT_TRUE(opened.empty());
}

TEST_F(UpdateCheck, NoServerNoAddressAndTimeOut)
{
    std::string url;
    {
        TLoopbackServer gone;
        // The server goes at the end of this block, so its port no longer accepts connections.
        url = gone.Url();
    }
    EXPECT_EQ(CheckForUpdates(url, Page, Current), TUpdateOutcome::Offline);
    EXPECT_EQ(dialogs.LastText(), Text("IDS_220"));

    // Empty, blank, non-HTTP and unparsable addresses are refused before any request is made.
    for (const char* bad : {"", "   ", "ftp://127.0.0.1/x", "file:///etc/passwd", "not a url"}) {
        EXPECT_EQ(CheckForUpdates(bad, Page, Current), TUpdateOutcome::NoAddress) << bad;
        EXPECT_EQ(dialogs.LastText(), Text("IDS_622"));
    }

    // A server that accepts but never answers: the time-out ends the wait.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QByteArray answer;
    std::string reason;
    const QUrl u("http://127.0.0.1:" + QString::number(silent.serverPort()) + "/");
    // The 300 ms time-out ends the wait on a server that never answers, reported as Offline with
    // no answer.
    EXPECT_EQ(FetchUpdateAnswer(u, answer, reason, 300), TUpdateFetch::Offline);
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_TRUE(opened.empty());
}
