#pragma once
// Sending a report by e-mail: a MIME message with the exported report as an
// attachment, sent over SMTP with libcurl. STARTTLS is required on a plain
// port, implicit TLS is used on 465; the server's certificate and host name
// are checked against the system's authorities (or CaFile). A plain
// connection only when the account says so. The password never appears in a
// message, a log or an error text.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace reports {

enum class TMailSecurity { StartTls, ImplicitTls, None };

struct TMailAccount {
    std::string Server;
    int Port = 25;
    TMailSecurity Security = TMailSecurity::StartTls;
    std::string Ident; // the login; empty: no authentication
    std::string Password;
    std::string EMail; // the sender
    std::string CaFile; // PEM authorities; empty: the system's
    int TimeoutSeconds = 60;
};

struct TMailMessage {
    std::vector<std::string> To;
    std::string Subject; // UTF-8
    std::string Body;    // UTF-8
};

struct TMailAttachment {
    std::string FileName; // the name the recipient sees (UTF-8)
    std::string MimeType;
    QByteArray Data;
};

struct TMailResult {
    bool Sent = false;
    std::string Error; // the reason and the server's reply, never the password
};

// Checks the message before anything is sent: "" when it may go, else the
// reason (an address not of the form local@domain, CR or LF in a recipient,
// the sender or the subject, no recipient).
std::string CheckMail(const TMailAccount& Account, const TMailMessage& Message);
bool ValidAddress(const std::string& Address);
// A header text as RFC 2047 encoded words when it is not plain ASCII.
std::string EncodeHeader(const std::string& Text);
// The whole MIME message with CRLF line ends.
QByteArray BuildMimeMessage(const TMailAccount& Account, const TMailMessage& Message,
                            const std::vector<TMailAttachment>& Attachments);

// Sends the message. Progress (0 .. 100) is called from the sending thread;
// Cancel, when set to true, stops the transfer (nothing is reported as sent).
TMailResult SendReportMail(const TMailAccount& Account, const TMailMessage& Message,
                           const std::vector<TMailAttachment>& Attachments,
                           const std::function<void(int Percent)>& Progress = {},
                           const std::atomic<bool>* Cancel = nullptr);

// The MIME type of an export file's extension (".pdf" ...).
std::string MimeTypeOfExtension(const QString& Extension);

} // namespace reports
