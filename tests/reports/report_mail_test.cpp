// The report e-mail against a local SMTP server of the test (Python, with a
// throwaway certificate): STARTTLS with AUTH delivers the message and its
// attachment; a server without STARTTLS, an untrusted certificate, a wrong
// password and a refused recipient send nothing and say why; the password
// is found in no settings file and in no output.

#include "ReportTestSupport.h"
#include "TestSupport.h"

#include "data/DataModule.h"
#include "data/SecretStore.h"
#include "data/MailSettings.h"
#include "platform/IniFile.h"
#include "reports/MailDialog.h"
#include "reports/ReportMail.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace reports;

namespace {

// A distinctive value, so finding it in any output cannot happen by chance.
const char* const Password = "Tr0ub4dor&3-unique-7f3a";

QString TestFile(const char* name) { return QStringLiteral(VEXO_TEST_DATA_DIR "/reports/") + QLatin1String(name); }

// A throwaway self-signed certificate for localhost.
bool MakeCertificate(const QString& dir)
{
    // openssl writes a self-signed certificate that lasts one day and an unencrypted key (-nodes).
    // The subjectAltName covers both localhost and 127.0.0.1. The function returns false on a
    // nonzero exit or when 60 s pass first.
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), dir + QStringLiteral("/key.pem"),
             QStringLiteral("-out"), dir + QStringLiteral("/cert.pem"), QStringLiteral("-days"), QStringLiteral("1"),
             QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

class SmtpServer {
public:
    // Starts the Python SMTP server with the certificate, the key, the folder for received
    // messages and the one password it accepts. The server's first line of output is its port, and
    // Port stays 0 if nothing arrives within 20 s.
    SmtpServer(const QString& dir, bool startTls)
    {
        QStringList args{TestFile("smtp_test_server.py"), QStringLiteral("--cert"), dir + QStringLiteral("/cert.pem"),
                         QStringLiteral("--key"), dir + QStringLiteral("/key.pem"), QStringLiteral("--out"), dir,
                         QStringLiteral("--password"), QLatin1String(Password)};
        if (!startTls)
            args << QStringLiteral("--no-starttls");
        P.start(QStringLiteral("/usr/bin/python3"), args);
        if (P.waitForReadyRead(20000))
            Port = P.readLine().trimmed().toInt();
    }
    // The server is killed and waited for, so it does not outlive the test or its folder.
    ~SmtpServer()
    {
        P.kill();
        P.waitForFinished();
    }
    int Port = 0;
    QProcess P;
};

class ReportMail : public ::testing::Test {
protected:
    // Each test gets a fresh temp folder, a fresh certificate, and an in-memory secret store
    // installed as the global one. TearDown removes the store again.
    void SetUp() override
    {
        dir_ = QString::fromStdString(tmp_.File(""));
        ASSERT_TRUE(MakeCertificate(dir_));
        auto store = std::make_unique<data::TMemorySecretStore>();
        // The raw pointer is kept before ownership moves into SetSecretStore, so tests can look
        // inside the store until TearDown replaces it.
        store_ = store.get();
        data::SetSecretStore(std::move(store));
    }
    void TearDown() override { data::SetSecretStore(nullptr); }

    // CaFile points at the test's own certificate, so the self-signed server is trusted. Every
    // other certificate is checked against the system authorities.
    TMailAccount Account(int port) const
    {
        TMailAccount a;
        a.Server = "localhost";
        a.Port = port;
        a.Ident = "designer";
        a.Password = Password;
        a.EMail = "studio@example.com";
        a.CaFile = (dir_ + QStringLiteral("/cert.pem")).toStdString();
        a.TimeoutSeconds = 20;
        return a;
    }
    static TMailMessage Message()
    {
        TMailMessage m;
        m.To = {"buyer@example.org"};
        m.Subject = "Coloris été 2027";
        // A line holding only "." would end the SMTP DATA section unless it is escaped. The
        // delivered body must still contain it unchanged.
        m.Body = "The colourways.\n.\nBest regards";
        return m;
    }
    // The server saves each accepted message as msg*.eml in the test folder.
    QStringList Received() const { return QDir(dir_).entryList({QStringLiteral("msg*.eml")}, QDir::Files); }

    testsupport::TempDir tmp_;
    QString dir_;
    data::TMemorySecretStore* store_ = nullptr;
};

} // namespace

TEST_F(ReportMail, StartTlsWithAuthDeliversTheReportAsAttachment)
{
    SmtpServer server(dir_, true);
    ASSERT_GT(server.Port, 0);
    reporttest::ColourLibraryReport r(20);
    ASSERT_TRUE(r.Report.PrepareReport());
    r.Report.ReportTitle = QStringLiteral("Colour library");

    // Everything the run writes to the standard error goes to a file that is
    // searched for the password afterwards.
    const QString errFile = dir_ + QStringLiteral("/stderr.txt");
    // The order of the flushes matters: the first keeps earlier buffered output out of the file,
    // and the second, before fd 2 is restored, makes sure the run's own output reaches the file.
    fflush(stderr);
    const int saved = dup(2);
    FILE* capture = fopen(errFile.toLocal8Bit().constData(), "w");
    ASSERT_NE(capture, nullptr);
    dup2(fileno(capture), 2);
    // An empty result string means the report was exported as PDF and the mail was sent.
    const std::string error = ExportAndSend(r.Report, Account(server.Port), Message(), QStringLiteral(".pdf"), false);
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    fclose(capture);
    ASSERT_EQ(error, "");

    const QStringList got = Received();
    ASSERT_EQ(got.size(), 1);
    int code = -1;
    // The script decodes the subject, prints To, writes each attachment to attached.pdf with its
    // name, type and first five bytes, and prints the plain body.
    const QString parsed = reporttest::Run(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, email, email.policy, subprocess\n"
                        "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                        "print(m['Subject']); print(m['To'])\n"
                        "for p in m.iter_attachments():\n"
                        "  data = p.get_content(); open(sys.argv[2], 'wb').write(data)\n"
                        "  print(p.get_filename(), p.get_content_type(), data[:5])\n"
                        "print(m.get_body(('plain',)).get_content())\n"),
         dir_ + QLatin1Char('/') + got[0], dir_ + QStringLiteral("/attached.pdf")},
        &code);
    ASSERT_EQ(code, 0) << parsed.toStdString();
    const QStringList lines = parsed.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("Coloris été 2027"));
    EXPECT_EQ(lines.value(1), QStringLiteral("buyer@example.org"));
    // The attachment's name is the report title plus the chosen extension, and its bytes start
    // like a PDF.
    EXPECT_EQ(lines.value(2), QStringLiteral("Colour library.pdf application/pdf b'%PDF-'"));
    EXPECT_TRUE(parsed.contains(QStringLiteral("The colourways.\n.\nBest regards")));
    // 20 cells fit on one page, since a page holds 45.
    EXPECT_EQ(reporttest::PdfPageCount(dir_ + QStringLiteral("/attached.pdf")), 1);

    // The password is in no output of the run and in no file but the server's
    // own arguments (never written anywhere by us).
    QFile err(errFile);
    ASSERT_TRUE(err.open(QIODevice::ReadOnly));
    EXPECT_FALSE(err.readAll().contains(Password));
    QFile msg(dir_ + QLatin1Char('/') + got[0]);
    ASSERT_TRUE(msg.open(QIODevice::ReadOnly));
    EXPECT_FALSE(msg.readAll().contains(Password));
}

TEST_F(ReportMail, RefusedSessionsSendNothingAndSayWhy)
{
    reporttest::ColourLibraryReport r(3);
    ASSERT_TRUE(r.Report.PrepareReport());
    SmtpServer plain(dir_, false);
    SmtpServer tls(dir_, true);
    ASSERT_GT(plain.Port, 0);
    ASSERT_GT(tls.Port, 0);
    struct Case {
        const char* what;
        TMailAccount account;
        TMailMessage message;
        const char* expect;
    };
    TMailAccount untrusted = Account(tls.Port);
    untrusted.CaFile.clear(); // the system's authorities do not know it
    TMailAccount wrong = Account(tls.Port);
    wrong.Password = "not-the-password";
    TMailMessage refused = Message();
    refused.To = {"refused@example.org"};
    // Nothing listens on port 1, so the connection itself fails.
    TMailAccount closed = Account(1);
    // The expected fragments include the SMTP reply codes the server sends: 535 for a rejected
    // login and 550 for a refused recipient.
    const Case cases[] = {
        {"no STARTTLS", Account(plain.Port), Message(), "STARTTLS"},
        {"untrusted certificate", untrusted, Message(), "certificate"},
        {"wrong password", wrong, Message(), "535"},
        {"refused recipient", Account(tls.Port), refused, "550"},
        {"unreachable", closed, Message(), "Failed to connect"},
    };
    for (const Case& c : cases) {
        // The attachment is given directly as name, content type and bytes, so these cases need no
        // export.
        const TMailResult res = SendReportMail(c.account, c.message, {{"r.pdf", "application/pdf", QByteArray("%PDF-1.4")}});
        EXPECT_FALSE(res.Sent) << c.what;
        EXPECT_NE(res.Error.find(c.expect), std::string::npos) << c.what << ": " << res.Error;
        // The error text contains neither the right password nor the wrong one.
        EXPECT_EQ(res.Error.find(Password), std::string::npos) << c.what;
        EXPECT_EQ(res.Error.find("not-the-password"), std::string::npos) << c.what;
    }
    // No server saved any message, so none of the failed sessions delivered anything.
    EXPECT_TRUE(Received().isEmpty());
}

TEST(ReportMailMessage, HeadersAreCheckedAndEncoded)
{
    TMailAccount a;
    a.Server = "smtp.example.com";
    a.EMail = "studio@example.com";
    TMailMessage m;
    m.To = {"buyer@example.org"};
    m.Subject = "Plain";
    // CheckMail returns an empty string for a valid account and message, and a message text
    // otherwise.
    EXPECT_EQ(CheckMail(a, m), "");
    const struct {
        std::vector<std::string> to;
        std::string subject;
        std::string from;
    } refused[] = {
        {{"buyer@example.org\r\nBcc: x@y.z"}, "s", "studio@example.com"},
        {{"buyer@example.org"}, "s\r\nBcc: x@y.z", "studio@example.com"},
        {{"buyer@example.org"}, "s", "studio@example.com\nBcc: x@y.z"},
        {{"not an address"}, "s", "studio@example.com"},
        {{"a@b..c"}, "s", "studio@example.com"},
        {{}, "s", "studio@example.com"},
        {{"buyer@example.org"}, "s", "studio"},
    };
    // Each case breaks one rule: a line break inside To, Subject or From that would add a header,
    // an address without @, a domain with ".." in it, an empty recipient list, or a sender without
    // a domain. SendReportMail must not send any of them.
    for (const auto& r : refused) {
        TMailMessage x;
        x.To = r.to;
        x.Subject = r.subject;
        TMailAccount y = a;
        y.EMail = r.from;
        EXPECT_NE(CheckMail(y, x), "") << x.Subject << " " << y.EMail;
        EXPECT_FALSE(SendReportMail(y, x, {}).Sent);
    }
    // Plain ASCII is left as it is. Non-ASCII becomes an encoded word with the UTF-8 charset and
    // base64 ("B") encoding.
    EXPECT_EQ(EncodeHeader("Plain subject"), "Plain subject");
    EXPECT_EQ(EncodeHeader("été"), "=?UTF-8?B?w6l0w6k=?=");
}

TEST(ReportMailSettings, PasswordMovesFromTheFileIntoTheSecretStore)
{
    testsupport::TempDir dir;
    const std::string file = dir.File("Vexo.ini");
    testsupport::WriteFile(file, std::vector<uint8_t>{});
    {
        platform::TIniFile ini(file);
        ini.WriteString("Internet", "Server", "smtp.example.org");
        ini.WriteString("Internet", "Ident", "designer");
        ini.WriteString("Internet", "Password", Password);
    }
    // The raw pointer is kept, so the test can switch Available and read Secrets after handing
    // ownership over.
    auto owned = std::make_unique<data::TMemorySecretStore>();
    data::TMemorySecretStore* store = owned.get();
    data::SetSecretStore(std::move(owned));

    // Without a store the old key is only read.
    store->Available = false;
    {
        platform::TIniFile ini(file);
        data::TPasswordSource source;
        // With the store unavailable, the password is read as clear text, and the key stays in the
        // file.
        const data::TMailAccountSettings s = data::LoadMailSettings(ini, {}, source);
        EXPECT_EQ(source, data::TPasswordSource::ClearText);
        EXPECT_EQ(s.Password, Password);
        EXPECT_TRUE(platform::TIniFile(file).ValueExists("Internet", "Password"));
    }
    // With one it moves there and leaves the file.
    store->Available = true;
    {
        platform::TIniFile ini(file);
        data::TPasswordSource source;
        // With the store available, the password is stored under a key made from server and ident,
        // and the value is removed from the file.
        const data::TMailAccountSettings s = data::LoadMailSettings(ini, {}, source);
        EXPECT_EQ(source, data::TPasswordSource::Store);
        EXPECT_EQ(s.Password, Password);
        EXPECT_EQ(store->Secrets[data::MailPasswordKey("smtp.example.org", "designer")], Password);
    }
    platform::TIniFile after(file);
    EXPECT_FALSE(after.ValueExists("Internet", "Password"));
    // Only the Password key is removed; Server is still there.
    EXPECT_EQ(after.ReadString("Internet", "Server", ""), "smtp.example.org");
    // Saving with "remember" keeps it out of the file too; every file of the
    // folder is free of it.
    data::TMailAccountSettings s = data::ReadMailAccount(after, {});
    s.Password = Password;
    // Saving with remember set keeps the password out of the whole folder, including hidden files
    // and subfolders, so no backup or temporary copy holds it either.
    EXPECT_TRUE(data::SaveMailSettings(after, s, true));
    QDirIterator it(QString::fromStdString(dir.File("")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(Password)) << f.fileName().toStdString();
    }
    // A plain connection only for the server it was allowed for.
    s.Security = "none";
    ASSERT_TRUE(data::SaveMailSettings(after, s, false));
    // A save without remember also empties the store.
    EXPECT_TRUE(store->Secrets.empty());
    EXPECT_EQ(data::ReadMailAccount(platform::TIniFile(file), {}).Security, "none");
    platform::TIniFile moved(file);
    moved.WriteString("Internet", "Server", "other.example.org");
    // "none" holds only for the server it was saved with. After Server changes, reading falls back
    // to "starttls".
    EXPECT_EQ(data::ReadMailAccount(platform::TIniFile(file), {}).Security, "starttls");
    data::SetSecretStore(nullptr);
}

TEST(ReportMailDialog, PasswordIsMaskedAndPlainNeedsConfirmation)
{
    data::TMailAccountSettings s;
    s.Server = "smtp.example.org";
    s.Password = Password;
    TMailDialog d(s, true);
    EXPECT_EQ(d.PasswordEdit->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(d.RememberBox->isChecked());
    EXPECT_EQ(d.Extension(), QStringLiteral(".pdf"));
    // Port 25 is shown for the settings given, where only Server and Password are set.
    EXPECT_EQ(d.PortEdit->value(), 25);
    int asked = 0;
    TMailDialog::ConfirmPlain = [&](const QString&) {
        ++asked;
        return false;
    };
    // Index 2 asks for confirmation once. The lambda refuses, so the box falls back to index 0.
    d.SecurityBox->setCurrentIndex(2);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(d.SecurityBox->currentIndex(), 0);
    d.SecurityBox->setCurrentIndex(1);
    // Choosing index 1 sets port 465, and the account built from the settings uses implicit TLS.
    EXPECT_EQ(d.PortEdit->value(), 465);
    EXPECT_EQ(AccountOf(d.Settings()).Security, TMailSecurity::ImplicitTls);
}
