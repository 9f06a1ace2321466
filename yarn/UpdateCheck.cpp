/*
 * Runs the update check: CheckForUpdates vets the configured address, fetches the answer with
 * FetchUpdateAnswer under a busy cursor, parses it with ParseUpdateAnswer, compares versions with
 * CompareVersion, and asks before opening the download page through the replaceable
 * OpenDownloadPage. FetchUpdateAnswer blocks in a local event loop that the reply's finished
 * signal ends, while a single-shot timer and the byte cap can each abort the reply first. Each
 * failure shows its own message and returns its own TUpdateOutcome.
 */
#include "yarn/UpdateCheck.h"

#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "resources/Messages.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

namespace yarn {

std::function<bool(const QUrl&)> OpenDownloadPage = [](const QUrl& page) { return QDesktopServices::openUrl(page); };

namespace {
std::string Text(const char* id) { return resources::MessageText("Main", id); }

void Show(const std::string& text, platform::TMsgKind kind)
{
    platform::Dialogs().MessageBox(text, "Vexo-Yarn", kind, platform::mbOK);
}

// Only web addresses with a host.
QUrl WebAddress(const std::string& text)
{
    const QUrl url(QString::fromStdString(text).trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != "http" && url.scheme() != "https"))
        return {};
    return url;
}

const QRegularExpression& VersionPattern()
{
    static const QRegularExpression re(QStringLiteral("^\\d{1,5}(\\.\\d{1,5}){0,3}$"));
    return re;
}
} // namespace

bool ParseUpdateAnswer(const QByteArray& Bytes, TUpdateAnswer& Answer)
{
    // Oversized answers and answers with a NUL byte are refused before the INI reader sees them.
    if (Bytes.size() > MaxUpdateAnswerBytes || Bytes.contains('\0'))
        return false;
    const platform::TIniFile ini =
        platform::TIniFile::FromBytes(std::string_view(Bytes.constData(), size_t(Bytes.size())));
    // A missing key reads as "", which fails the pattern.
    const QString version = QString::fromStdString(ini.ReadString("Update", "Version", "")).trimmed();
    if (!VersionPattern().match(version).hasMatch())
        return false;
    Answer.Version = version.toStdString();
    // The date is only shown: printable text of a sensible length.
    const std::string rawDate = ini.ReadString("Update", "Date", "");
    // Latin-1 maps each byte to one character, so no byte sequence is rejected or merged before
    // control characters are removed and the text is cut to 40 characters.
    QString date = QString::fromLatin1(rawDate.data(), qsizetype(rawDate.size())).trimmed();
    date.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    Answer.Date = date.left(40).toStdString();
    return true;
}

int CompareVersion(const std::string& Version, const TFileVersion& Current)
{
    const QStringList parts = QString::fromStdString(Version).split('.');
    const int current[4] = {Current.Major, Current.Minor, Current.Release, Current.Build};
    for (int i = 0; i < 4; ++i) {
        const int v = i < parts.size() ? parts[i].toInt() : 0;
        if (v != current[i])
            return v < current[i] ? -1 : 1;
    }
    return 0;
}

TUpdateFetch FetchUpdateAnswer(const QUrl& Url, QByteArray& Answer, std::string& Reason, int TimeoutMs)
{
    Answer.clear();
    Reason.clear();
    // A non-web address fails without any network traffic, its own text as the reason.
    if (!Url.isValid() || (Url.scheme() != "http" && Url.scheme() != "https")) {
        Reason = Url.toString().toStdString();
        return TUpdateFetch::Failed;
    }
    // Manager, loop and timer are locals, so the call blocks until the reply ends.
    QNetworkAccessManager manager;
    QNetworkRequest request(Url);
    // Redirects only to web addresses; no more than a few.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // The transfer time-out only watches for stalls; the timer below bounds the whole request.
    request.setTransferTimeout(TimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Vexo-Yarn update check"));
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // At most one byte past the cap is read, enough to detect an oversized answer. Example:
        // with 16384 bytes held, one more byte is read, giving 16385, and the reply is aborted.
        Answer += reply->read(MaxUpdateAnswerBytes + 1 - Answer.size());
        if (Answer.size() > MaxUpdateAnswerBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    timer.start(TimeoutMs);
    // A reply already finished has emitted finished, so the loop would never quit; it is entered
    // only otherwise. User input is not handled while it runs.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    if (!tooLarge && reply->error() == QNetworkReply::NoError)
        Answer += reply->read(MaxUpdateAnswerBytes + 1 - Answer.size());
    if (Answer.size() > MaxUpdateAnswerBytes)
        tooLarge = true;
    // Error and text are copied before the reply is scheduled for deletion.
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->deleteLater();
    // Oversize is tested first because the abort it caused would otherwise come out as a cancelled
    // request.
    if (tooLarge) {
        Answer.clear();
        Reason = Text("IDS_625");
        return TUpdateFetch::Failed;
    }
    switch (error) {
    case QNetworkReply::NoError: return TUpdateFetch::Ok;
    // Failures to reach the server count as offline, not as errors.
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        Answer.clear();
        return TUpdateFetch::Offline;
    // A cancel caused by the timer counts as offline; any other cancel is a failure with Qt's
    // text.
    case QNetworkReply::OperationCanceledError:
        Answer.clear();
        if (timedOut)
            return TUpdateFetch::Offline;
        Reason = errorText.toStdString();
        return TUpdateFetch::Failed;
    default:
        Answer.clear();
        Reason = errorText.toStdString();
        return TUpdateFetch::Failed;
    }
}

TUpdateOutcome CheckForUpdates(const std::string& UpdateUrl, const std::string& DownloadPage,
                               const TFileVersion& Current)
{
    const QUrl url = WebAddress(UpdateUrl);
    // Without a usable web address no request is made.
    if (url.isEmpty()) {
        Show(Text("IDS_622"), platform::mkWarning);
        return TUpdateOutcome::NoAddress;
    }
    QByteArray bytes;
    std::string reason;
    TUpdateFetch fetched;
    {
        platform::TBusyCursor busy;
        fetched = FetchUpdateAnswer(url, bytes, reason);
    }
    if (fetched == TUpdateFetch::Offline) {
        Show(Text("IDS_220"), platform::mkWarning);
        return TUpdateOutcome::Offline;
    }
    TUpdateAnswer answer;
    // An answer that arrived but does not parse is treated as a failed fetch with its own reason.
    if (fetched == TUpdateFetch::Ok && !ParseUpdateAnswer(bytes, answer)) {
        fetched = TUpdateFetch::Failed;
        reason = Text("IDS_624");
    }
    if (fetched != TUpdateFetch::Ok) {
        Show(Text("IDS_222") + reason, platform::mkError);
        return TUpdateOutcome::Error;
    }
    // An equal or older version counts as no update.
    if (CompareVersion(answer.Version, Current) <= 0) {
        Show(Text("IDS_221"), platform::mkInformation);
        return TUpdateOutcome::NoUpdate;
    }
    const std::string question = "\n" + Text("IDS_215") + answer.Version + Text("IDS_216") + answer.Date + "\n" +
                                 Text("IDS_217");
    if (platform::Dialogs().MessageBox(question, "Vexo-Yarn", platform::mkQuestion, platform::mbYesNo) !=
        platform::idYes)
        return TUpdateOutcome::Declined;
    // The page address is checked only after a yes, so a missing page is reported only to someone
    // who wants it.
    const QUrl page = WebAddress(DownloadPage);
    if (page.isEmpty()) {
        Show(Text("IDS_623"), platform::mkWarning);
        return TUpdateOutcome::NoPage;
    }
    OpenDownloadPage(page);
    return TUpdateOutcome::PageOpened;
}

} // namespace yarn
