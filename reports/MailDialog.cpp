/*
 * Collects the mail account and message in a dialog, checks them with CheckMail before accepting,
 * then exports the report into a private temporary folder and sends every file made there as
 * attachments. EmailReport sets the order: it loads the settings from the ini file, shows a
 * clear-text notice once, runs the dialog, saves what was entered and calls ExportAndSend. The
 * security choice is an index into SecurityKeys. The plain connection needs ConfirmPlain's consent
 * and is dropped again when the server is edited. When Interactive, sending runs on a worker
 * thread while this thread pumps events and feeds a progress dialog.
 */
#include "reports/MailDialog.h"

#include "data/DM.h"
#include "data/DataModule.h"
#include "data/Messages.h"
#include "data/SecretStore.h"
#include "platform/IniFile.h"
#include "reports/DMExport.h"
#include "reports/engine/frxReport.h"
#include "reports/export/frxExport.h"
#include "resources/Messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

namespace reports {

namespace {

// Every caption and message of this file is looked up by id in the export message table.
QString Text(const char* Id) { return QString::fromStdString(resources::MessageText(ExportMessageTable, Id)); }

// The formats a report can be attached in, PDF first.
const char* const Formats[][2] = {{"Adobe PDF", ".pdf"},      {"Microsoft Word", ".rtf"},   {"Open office Text", ".odt"},
                                  {"HTML", ".htm"},           {"Windows Bitmap", ".bmp"},   {"Jpeg Picture", ".jpg"},
                                  {"Tiff Picture", ".tif"},   {"Gif Picture", ".gif"},      {"Microsoft Excel", ".xls"},
                                  {"Open Office Spreadsheet", ".ods"}, {"XML", ".xml"},     {"Text File", ".txt"},
                                  {"CSV Document", ".csv"}};

// Indexed by the security box, in the order its items are added: 0 STARTTLS, 1 implicit TLS, 2 no
// encryption.
const char* const SecurityKeys[] = {"starttls", "tls", "none"};

// Semicolons count as commas and blank parts are dropped, so "a;b,,c" gives the three entries a, b
// and c.
std::vector<std::string> SplitRecipients(const QString& s)
{
    std::vector<std::string> out;
    for (const QString& part : QString(s).replace(QLatin1Char(';'), QLatin1Char(',')).split(QLatin1Char(','))) {
        // Line breaks are kept so that the check refuses them.
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out.push_back(t.toStdString());
    }
    return out;
}

// Process-wide, so the clear-text password notice appears once per run, not with every mail.
bool ClearTextNoticeShown = false;

} // namespace

// No is preselected, so only an explicit Yes allows the plain connection.
std::function<bool(const QString& Server)> TMailDialog::ConfirmPlain = [](const QString& Server) {
    return QMessageBox::warning(QApplication::activeWindow(), Text("MAIL_CAPTION"), Text("PLAIN_WARNING").arg(Server),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
};

TMailDialog::TMailDialog(const data::TMailAccountSettings& S, bool PasswordRemembered, QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(Text("MAIL_CAPTION"));
    auto* layout = new QVBoxLayout(this);
    auto* message = new QFormLayout;
    ToEdit = new QLineEdit(this);
    ToEdit->setPlaceholderText(QStringLiteral("name@example.com, ..."));
    SubjectEdit = new QLineEdit(this);
    MessageEdit = new QPlainTextEdit(this);
    MessageEdit->setMinimumHeight(100);
    FormatBox = new QComboBox(this);
    for (const auto& f : Formats)
        FormatBox->addItem(QStringLiteral("%1 (*%2)").arg(QLatin1String(f[0]), QLatin1String(f[1])), QLatin1String(f[1]));
    message->addRow(Text("MAIL_TO"), ToEdit);
    message->addRow(Text("MAIL_SUBJECT"), SubjectEdit);
    message->addRow(Text("MAIL_MESSAGE"), MessageEdit);
    message->addRow(Text("MAIL_FORMAT"), FormatBox);
    layout->addLayout(message);

    auto* account = new QGroupBox(Text("MAIL_ACCOUNT"), this);
    auto* form = new QFormLayout(account);
    ServerEdit = new QLineEdit(QString::fromStdString(S.Server), account);
    PortEdit = new QSpinBox(account);
    PortEdit->setRange(1, 65535);
    PortEdit->setValue(S.Port);
    SecurityBox = new QComboBox(account);
    SecurityBox->addItems({Text("SEC_STARTTLS"), Text("SEC_TLS"), Text("SEC_NONE")});
    // Index 2 is chosen only when the settings say none and also allow plain. A stored none
    // without that permission, and any other value than tls, falls back to 0 (STARTTLS).
    FLastSecurity = S.Security == "tls" ? 1 : S.Security == "none" && S.PlainAllowed ? 2 : 0;
    // FLastSecurity keeps the last accepted index, so the handler below can put a refused switch
    // back.
    SecurityBox->setCurrentIndex(FLastSecurity);
    IdentEdit = new QLineEdit(QString::fromStdString(S.Ident), account);
    EMailEdit = new QLineEdit(QString::fromStdString(S.EMail), account);
    PasswordEdit = new QLineEdit(account);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setText(QString::fromStdString(S.Password));
    RememberBox = new QCheckBox(Text("MAIL_REMEMBER"), account);
    RememberBox->setChecked(PasswordRemembered);
    form->addRow(Text("MAIL_SERVER"), ServerEdit);
    form->addRow(Text("MAIL_PORT"), PortEdit);
    form->addRow(Text("MAIL_SECURITY"), SecurityBox);
    form->addRow(Text("MAIL_IDENT"), IdentEdit);
    form->addRow(Text("MAIL_EMAIL"), EMailEdit);
    form->addRow(Text("MAIL_PASSWORD"), PasswordEdit);
    form->addRow(QString(), RememberBox);
    layout->addWidget(account);

    // The usual port of each kind of connection.
    connect(SecurityBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Moving to plain from another choice needs ConfirmPlain to be set and to return true.
        // Otherwise the box is put back under a signal blocker, so this handler doesn't run again,
        // and the port stays as it was.
        if (i == 2 && FLastSecurity != 2 && !(ConfirmPlain && ConfirmPlain(ServerEdit->text()))) {
            QSignalBlocker b(SecurityBox);
            SecurityBox->setCurrentIndex(FLastSecurity);
            return;
        }
        // Implicit TLS sets port 465, and leaving it turns 465 into 587. Any other port the user
        // typed is kept: 465 with STARTTLS chosen becomes 587, while 25 stays 25.
        if (i == 1 && PortEdit->value() != 465)
            PortEdit->setValue(465);
        else if (i != 1 && PortEdit->value() == 465)
            PortEdit->setValue(587);
        FLastSecurity = i;
    });
    // A plain connection was allowed for one server only.
    connect(ServerEdit, &QLineEdit::textEdited, this, [this] {
        // Only typed edits emit textEdited, not setText. Any typed change to the server silently
        // returns plain to STARTTLS, so the new server needs a fresh confirmation.
        if (SecurityBox->currentIndex() == 2) {
            QSignalBlocker b(SecurityBox);
            SecurityBox->setCurrentIndex(0);
            FLastSecurity = 0;
        }
    });

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Text("MAIL_SEND"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Text("MAIL_CANCEL"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, sizeHint().height());
}

data::TMailAccountSettings TMailDialog::Settings() const
{
    data::TMailAccountSettings s;
    s.Server = ServerEdit->text().trimmed().toStdString();
    s.Port = PortEdit->value();
    // The clamp keeps the index inside SecurityKeys even when the box reports -1 for no current
    // item.
    s.Security = SecurityKeys[std::clamp(SecurityBox->currentIndex(), 0, 2)];
    // PlainAllowed follows the choice. A plain connection confirmed in the dialog is therefore
    // saved as allowed, which lets the constructor and AccountOf select it again.
    s.PlainAllowed = s.Security == "none";
    s.Ident = IdentEdit->text().trimmed().toStdString();
    s.EMail = EMailEdit->text().trimmed().toStdString();
    // Unlike the other fields, the password is not trimmed, so leading and trailing blanks stay
    // part of it.
    s.Password = PasswordEdit->text().toStdString();
    return s;
}

TMailMessage TMailDialog::Message() const
{
    TMailMessage m;
    m.To = SplitRecipients(ToEdit->text());
    m.Subject = SubjectEdit->text().toStdString();
    m.Body = MessageEdit->toPlainText().toStdString();
    return m;
}

QString TMailDialog::Extension() const { return FormatBox->currentData().toString(); }

void TMailDialog::accept()
{
    // On a problem the message is shown and QDialog::accept is skipped, so the dialog stays open
    // with what was entered.
    const std::string problem = CheckMail(AccountOf(Settings()), Message());
    if (!problem.empty()) {
        data::ShowMsg(problem);
        return;
    }
    QDialog::accept();
}

TMailAccount AccountOf(const data::TMailAccountSettings& S)
{
    TMailAccount a;
    a.Server = S.Server;
    a.Port = S.Port;
    // The same mapping as the constructor's index: none without PlainAllowed, and any unknown
    // value, becomes STARTTLS.
    a.Security = S.Security == "tls"                       ? TMailSecurity::ImplicitTls
                 : S.Security == "none" && S.PlainAllowed ? TMailSecurity::None
                                                          : TMailSecurity::StartTls;
    a.Ident = S.Ident;
    a.Password = S.Password;
    a.EMail = S.EMail;
    return a;
}

std::string ExportAndSend(frx::TfrxReport& Report, const TMailAccount& Account, const TMailMessage& Message,
                          const QString& Extension, bool Interactive)
{
    // Checked again here because ExportAndSend can also be called without the dialog.
    const std::string problem = CheckMail(Account, Message);
    if (!problem.empty())
        return problem;
    // The report goes to a private temporary folder, removed afterwards.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vexo-mail-XXXXXX"));
    if (!dir.isValid())
        return Text("EXPORT_FAILED").arg(dir.errorString()).toStdString();
    // Every character other than a word character, hyphen or blank becomes an underscore, so "A/B:
    // 1" gives "A_B_ 1". A name left blank becomes "report".
    QString base = Report.ReportTitle.isEmpty() ? Report.Name : Report.ReportTitle;
    base.replace(QRegularExpression(QStringLiteral("[^\\w\\- ]")), QStringLiteral("_"));
    if (base.trimmed().isEmpty())
        base = QStringLiteral("report");
    const QString file = dir.filePath(base + Extension);
    QString error;
    if (!ExportReportToFile(Report, file, error))
        return error.toStdString();
    // Picture formats give one file per page: every one goes.
    std::vector<TMailAttachment> attachments;
    // The exported file is moved to the front so it is the first attachment; the other page files
    // follow in name order.
    QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    files.removeAll(QFileInfo(file).fileName());
    files.prepend(QFileInfo(file).fileName());
    for (const QString& f : files) {
        QFile in(dir.filePath(f));
        if (!in.open(QIODevice::ReadOnly))
            return Text("EXPORT_FAILED").arg(in.errorString()).toStdString();
        // Each attachment is read whole into memory and typed by its own suffix.
        attachments.push_back({f.toStdString(), MimeTypeOfExtension(QLatin1Char('.') + QFileInfo(f).suffix()), in.readAll()});
    }
    // Without Interactive the send blocks the calling thread and its Error is returned as it is.
    if (!Interactive)
        return SendReportMail(Account, Message, attachments).Error;

    QProgressDialog progress(Text("MAIL_SENDING"), Text("MAIL_CANCEL"), 0, 100, QApplication::activeWindow());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    // The worker and the polling loop share these atomics. result and attachments are captured by
    // reference, which stays valid because the worker is joined before they leave scope.
    std::atomic<bool> cancel{false}, done{false};
    std::atomic<int> percent{0};
    TMailResult result;
    std::thread worker([&] {
        result = SendReportMail(Account, Message, attachments, [&](int p) { percent = p; }, &cancel);
        done = true;
    });
    // Each round pumps events for up to 50 ms and then sleeps 20 ms. Progress is held at 99, so
    // the dialog does not reach its maximum while the send is still running.
    while (!done) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        progress.setValue(std::min(percent.load(), 99));
        // Cancel only raises the flag. The loop keeps waiting until SendReportMail returns, so the
        // function never returns with the worker still running.
        if (progress.wasCanceled())
            cancel = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    progress.reset();
    // Success is judged by Sent alone: a sent mail returns "" whatever Error holds.
    return result.Sent ? std::string() : result.Error;
}

void EmailReport(frx::TfrxReport& Report)
{
    platform::TIniFile ini(data::SettingsFolder + data::SettingsFileName);
    data::TPasswordSource source = data::TPasswordSource::None;
    // The second argument gives defaults for fields the ini file lacks. source reports where the
    // password was found.
    const data::TMailAccountSettings s =
        data::LoadMailSettings(ini, {"smtp.example.com", "user", "", "vexo@example.com"}, source);
    if (source == data::TPasswordSource::ClearText && !ClearTextNoticeShown) {
        ClearTextNoticeShown = true;
        data::ShowMsg(Text("CLEAR_TEXT_NOTICE").toStdString());
    }
    // Remember starts checked only when the password came from the secret store.
    TMailDialog dialog(s, source == data::TPasswordSource::Store, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const data::TMailAccountSettings entered = dialog.Settings();
    const bool remember = dialog.RememberBox->isChecked();
    // A failed save is reported only when the password was to be remembered. Sending still uses
    // the entered settings.
    if (!data::SaveMailSettings(ini, entered, remember) && remember)
        data::ShowMsg(Text("NO_STORE_NOTICE").toStdString());
    const std::string error = ExportAndSend(Report, AccountOf(entered), dialog.Message(), dialog.Extension(), true);
    data::ShowMsg(error.empty() ? Text("MAIL_SENT").toStdString() : error);
}

void InstallMailButton(frx::TfrxReport& Report)
{
    // The handler mails whichever report the engine passes, not necessarily the one it was
    // installed on.
    Report.OnSendMail = [](frx::TfrxReport& R) { EmailReport(R); };
}

} // namespace reports

void TDM::DoEmail()
{
    // Without a report component nothing happens.
    if (frxReport1)
        reports::EmailReport(*frxReport1);
}
