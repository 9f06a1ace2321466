/*
 * Checks, builds and sends a report e-mail over SMTP with libcurl. SendReportMail first validates
 * the addresses, the server and the header texts with CheckMail. It then assembles the whole MIME
 * message in memory with BuildMimeMessage, which base64-encodes the text body and attachments and
 * writes non-ASCII headers as encoded words, and hands it to libcurl, which pulls it through
 * ReadBody. During the transfer XferInfo reports percentages and polls the cancel flag, and Debug
 * keeps the server's last reply line. Afterwards the curl code and that reply become a translated
 * error text with the password masked.
 */
#include "reports/ReportMail.h"

#include "reports/DMExport.h"
#include "resources/Messages.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace reports {

namespace {

std::string Text(const char* Id) { return resources::MessageText(ExportMessageTable, Id); }
// Only the first "%1" is replaced; a text without one comes back unchanged.
std::string Arg(std::string s, const std::string& a)
{
    const auto p = s.find("%1");
    if (p != std::string::npos)
        s.replace(p, 2, a);
    return s;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Wraps base64 output at 76 characters per line, each line ended by CRLF. For example, 100 bytes
// give 136 characters, written as lines of 76 and 60. Empty data gives no line at all.
QByteArray Base64Lines(const QByteArray& Data)
{
    const QByteArray b = Data.toBase64();
    QByteArray out;
    // The reserve is one CRLF for every full 76-character line, plus room for the last line's
    // CRLF.
    out.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

void GlobalInit()
{
    static std::once_flag once;
    // call_once makes the global libcurl setup run once per process, even if several threads send
    // at the same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What libcurl uploads: the message from a buffer, with the progress of the
// transfer.
struct TUpload {
    const QByteArray* Data = nullptr;
    qsizetype Pos = 0;
};

// libcurl calls this repeatedly and gets at most Size*Count bytes each time. Returning 0 once Pos
// reaches the end tells libcurl that the upload is complete.
size_t ReadBody(char* Buffer, size_t Size, size_t Count, void* User)
{
    auto* u = static_cast<TUpload*>(User);
    const size_t n = std::min(Size * Count, size_t(u->Data->size() - u->Pos));
    std::memcpy(Buffer, u->Data->constData() + u->Pos, n);
    u->Pos += qsizetype(n);
    return n;
}

struct TSession {
    // Points at the caller's function, which may be empty; XferInfo checks both the pointer and
    // the function before calling.
    const std::function<void(int)>* Progress = nullptr;
    const std::atomic<bool>* Cancel = nullptr;
    std::string LastReply; // the server's last reply line
    // Starts at -1, so the first computed percent, even 0, is always reported.
    int LastPercent = -1;
};

// Returning nonzero makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which SendReportMail turns
// into MAIL_CANCELLED.
int XferInfo(void* User, curl_off_t, curl_off_t, curl_off_t UlTotal, curl_off_t UlNow)
{
    auto* s = static_cast<TSession*>(User);
    if (s->Cancel && s->Cancel->load())
        return 1;
    // UlTotal is 0 until the upload size is known, and skipping that case avoids a division by
    // zero. For example, 5000 of 20000 bytes gives 25, and Progress is called only when that
    // number changes.
    if (s->Progress && *s->Progress && UlTotal > 0) {
        const int p = int(UlNow * 100 / UlTotal);
        if (p != s->LastPercent) {
            s->LastPercent = p;
            (*s->Progress)(p);
        }
    }
    return 0;
}

// Only what the server says is kept: the client's lines (which hold the
// login) are never looked at.
int Debug(CURL*, curl_infotype Type, char* Data, size_t Size, void* User)
{
    // This is only called because CURLOPT_VERBOSE is set; HEADER_IN carries the server's reply
    // lines.
    if (Type != CURLINFO_HEADER_IN)
        return 0;
    auto* s = static_cast<TSession*>(User);
    std::string line(Data, Size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // Continuation lines of a capability list are not replies worth showing.
    if (line.size() >= 4 && line[3] == '-')
        return 0;
    // The reply is capped at 300 characters so a long server line cannot flood the error text.
    s->LastReply = line.substr(0, 300);
    return 0;
}

} // namespace

bool ValidAddress(const std::string& Address)
{
    static const QRegularExpression re(QStringLiteral(
        "^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]{1,64}@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
        "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    // The pattern allows a local part of 1 to 64 characters and domain labels of up to 63 that
    // neither start nor end with '-'. The extra tests reject a leading dot, "..", and a dot just
    // before '@', which the pattern's character class would let through.
    return Address.size() <= 254 && re.match(QString::fromStdString(Address)).hasMatch() &&
           Address.front() != '.' && Address.find("..") == std::string::npos &&
           Address.find(".@") == std::string::npos;
}

// Returns "" when everything passes; otherwise it returns the first problem found, checking
// recipients in order, then the sender and subject, then the server.
std::string CheckMail(const TMailAccount& Account, const TMailMessage& Message)
{
    if (Message.To.empty())
        return Text("MAIL_NO_RECIPIENT");
    for (const std::string& a : Message.To) {
        if (HasLineBreak(a))
            return Text("MAIL_LINE_BREAK");
        if (!ValidAddress(a))
            return Arg(Text("MAIL_BAD_ADDRESS"), a);
    }
    if (HasLineBreak(Account.EMail) || HasLineBreak(Message.Subject))
        return Text("MAIL_LINE_BREAK");
    if (!ValidAddress(Account.EMail))
        return Arg(Text("MAIL_BAD_ADDRESS"), Account.EMail);
    // The server must be a bare host name: a space, '/', '@', '?' or '#' would change the meaning
    // of the URL built from it.
    if (Account.Server.empty() || HasLineBreak(Account.Server) || Account.Server.find_first_of(" /@?#") != std::string::npos)
        return Arg(Text("MAIL_BAD_SERVER"), Account.Server);
    return {};
}

std::string EncodeHeader(const std::string& Text)
{
    // Any byte outside printable ASCII, including tabs, control characters and every byte of a
    // multi-byte UTF-8 character, sends the text down the encoded-word path.
    const bool ascii = std::all_of(Text.begin(), Text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (ascii)
        return Text;
    // Encoded words of at most 75 characters: 45 bytes of text each, cut
    // between characters.
    const QString s = QString::fromStdString(Text);
    std::string out;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        // Each word after the first goes on a folded continuation line: CRLF followed by a space.
        if (!out.empty())
            out += "\r\n ";
        // 45 bytes encode to 60 base64 characters, and the 12 characters of the prefix and suffix
        // bring a word to 72, within the 75 allowed.
        out += "=?UTF-8?B?" + chunk.toBase64().toStdString() + "?=";
        chunk.clear();
    };
    // A surrogate pair is taken as one unit, so a 4-byte UTF-8 character is never split across two
    // words. With three-byte characters, 15 of them fill 45 bytes and the 16th starts a new word.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const qsizetype n = s[i].isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
        const QByteArray c = s.mid(i, n).toUtf8();
        if (chunk.size() + c.size() > 45)
            flush();
        chunk += c;
        i += n - 1;
    }
    flush();
    return out;
}

std::string MimeTypeOfExtension(const QString& Extension)
{
    const QString e = Extension.toLower();
    if (e == QLatin1String(".pdf"))
        return "application/pdf";
    if (e == QLatin1String(".rtf"))
        return "application/rtf";
    if (e == QLatin1String(".odt"))
        return "application/vnd.oasis.opendocument.text";
    if (e == QLatin1String(".ods"))
        return "application/vnd.oasis.opendocument.spreadsheet";
    if (e == QLatin1String(".htm"))
        return "text/html";
    if (e == QLatin1String(".bmp"))
        return "image/bmp";
    if (e == QLatin1String(".jpg"))
        return "image/jpeg";
    if (e == QLatin1String(".tif"))
        return "image/tiff";
    if (e == QLatin1String(".gif"))
        return "image/gif";
    if (e == QLatin1String(".xls"))
        return "application/vnd.ms-excel";
    if (e == QLatin1String(".xml"))
        return "application/xml";
    if (e == QLatin1String(".csv"))
        return "text/csv";
    if (e == QLatin1String(".txt"))
        return "text/plain";
    return "application/octet-stream";
}

QByteArray BuildMimeMessage(const TMailAccount& Account, const TMailMessage& Message,
                            const std::vector<TMailAttachment>& Attachments)
{
    // A fresh UUID per message keeps the boundary from occurring in the base64 parts or in the
    // plain texts.
    const QByteArray boundary = "=_vexo_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    // CheckMail has already required an '@'; without one, find gives npos, npos + 1 wraps to 0,
    // and the whole address becomes the domain.
    const std::string domain = Account.EMail.substr(Account.EMail.find('@') + 1);
    QByteArray m;
    // The C locale gives English day and month names whatever the user's language.
    m += "Date: " + QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1();
    // The offset is in minutes. For example, -330 is written as "-0530": 330/60 = 5 hours and
    // 330%60 = 30 minutes.
    const int offset = QDateTime::currentDateTime().offsetFromUtc() / 60;
    m += QByteArray(offset < 0 ? "-" : "+") + QString::asprintf("%02d%02d", std::abs(offset) / 60, std::abs(offset) % 60).toLatin1() + "\r\n";
    m += "From: <" + QByteArray::fromStdString(Account.EMail) + ">\r\n";
    m += "To: ";
    for (size_t i = 0; i < Message.To.size(); ++i)
        m += (i ? ",\r\n <" : "<") + QByteArray::fromStdString(Message.To[i]) + ">";
    m += "\r\n";
    m += "Subject: " + QByteArray::fromStdString(EncodeHeader(Message.Subject)) + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::Id128) + "@" + QByteArray::fromStdString(domain) + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "This is a multi-part message in MIME format.\r\n";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    m += Base64Lines(QByteArray::fromStdString(Message.Body));
    for (const TMailAttachment& a : Attachments) {
        std::string name = a.FileName;
        // Quotes, backslashes and line breaks would end the quoted filename parameter or the
        // header, so each becomes '_' before encoding.
        for (char& c : name)
            if (c == '"' || c == '\\' || c == '\r' || c == '\n')
                c = '_';
        const QByteArray encoded = QByteArray::fromStdString(EncodeHeader(name));
        m += "--" + boundary + "\r\n";
        m += "Content-Type: " + QByteArray::fromStdString(a.MimeType) + "; name=\"" + encoded + "\"\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment; filename=\"" + encoded + "\"\r\n\r\n";
        m += Base64Lines(a.Data);
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

// Nothing is sent when CheckMail reports an error; the result then carries that text with Sent
// left false.
TMailResult SendReportMail(const TMailAccount& Account, const TMailMessage& Message,
                           const std::vector<TMailAttachment>& Attachments,
                           const std::function<void(int Percent)>& Progress, const std::atomic<bool>* Cancel)
{
    TMailResult result;
    result.Error = CheckMail(Account, Message);
    if (!result.Error.empty())
        return result;
    GlobalInit();
    CURL* c = curl_easy_init();
    if (!c) {
        result.Error = Arg(Text("MAIL_FAILED"), "libcurl");
        return result;
    }
    const QByteArray body = BuildMimeMessage(Account, Message, Attachments);
    TUpload upload{&body, 0};
    TSession session{&Progress, Cancel, {}, -1};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Implicit TLS uses the smtps scheme, which encrypts from the first byte. Otherwise the plain
    // smtp scheme is used, and TLS, when required, comes from the USE_SSL setting below.
    const bool implicit = Account.Security == TMailSecurity::ImplicitTls;
    const std::string url = std::string(implicit ? "smtps://" : "smtp://") + Account.Server + ":" +
                            std::to_string(Account.Port);
    curl_slist* rcpt = nullptr;
    for (const std::string& a : Message.To)
        rcpt = curl_slist_append(rcpt, ("<" + a + ">").c_str());
    const std::string from = "<" + Account.EMail + ">";

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // CURLUSESSL_ALL makes the session fail instead of continuing unencrypted when the server will
    // not start TLS; that failure is the USE_SSL_FAILED case mapped below.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(Account.Security == TMailSecurity::None ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without a CA file of its own, verification uses libcurl's default certificate store.
    if (!Account.CaFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, Account.CaFile.c_str());
    // Login is attempted only when an identity is given; otherwise the mail goes without
    // authentication.
    if (!Account.Ident.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, Account.Ident.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, Account.Password.c_str());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(Account.TimeoutSeconds));
    // A transfer that stalls for the time-out ends it.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(Account.TimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(Account.TimeoutSeconds));
    // Progress reporting must be switched on, or XferInfo, and with it the cancel check, is never
    // called.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, XferInfo);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &session);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, Debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &session);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);

    const CURLcode rc = curl_easy_perform(c);
    // The recipient list and the handle are freed on every outcome, before the result is built.
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(c);
    if (rc == CURLE_OK) {
        result.Sent = true;
        // A final 100 is reported because XferInfo may never have reached it.
        if (Progress)
            Progress(100);
        return result;
    }
    const char* key = "MAIL_FAILED";
    switch (rc) {
    case CURLE_LOGIN_DENIED:
        key = "MAIL_LOGIN_REFUSED";
        break;
    case CURLE_USE_SSL_FAILED:
        key = "MAIL_NO_STARTTLS";
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
#if LIBCURL_VERSION_NUM < 0x073E00
    case CURLE_SSL_CACERT:
#endif
    case CURLE_SSL_CACERT_BADFILE:
        key = "MAIL_CERT_REFUSED";
        break;
    case CURLE_SSL_CONNECT_ERROR:
        key = "MAIL_TLS_FAILED";
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        key = "MAIL_UNREACHABLE";
        break;
    case CURLE_OPERATION_TIMEDOUT:
        key = "MAIL_TIMEOUT";
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        key = "MAIL_CANCELLED";
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
        // A refused recipient ends the session with the server's 5xx reply.
        if (session.LastReply.size() >= 3 && session.LastReply[0] == '5' &&
            std::string(errorBuffer).find("RCPT") != std::string::npos)
            key = "MAIL_RCPT_REFUSED";
        break;
    default:
        break;
    }
    // libcurl's specific message, when it wrote one, is more precise than the generic text for the
    // code.
    std::string detail = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    result.Error = Arg(Text(key), detail);
    if (!session.LastReply.empty())
        result.Error += "\n" + Arg(Text("MAIL_SERVER_SAID"), session.LastReply);
    // The password is never part of a message, whatever the server echoes.
    if (!Account.Password.empty())
        for (size_t p; (p = result.Error.find(Account.Password)) != std::string::npos;)
            result.Error.replace(p, Account.Password.size(), "***");
    return result;
}

} // namespace reports
