#pragma once
// The report's e-mail: the mail dialog (recipients, subject, message, the
// attached format, the account of section "Internet" with a masked password
// and "remember"), then the report exported to a temporary file and sent on a
// worker thread with progress and cancel (TDM::DoEmail).

#include "data/MailSettings.h"
#include "reports/ReportMail.h"

#include <functional>
#include <string>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace frx {
class TfrxReport;
}

namespace reports {

class TMailDialog : public QDialog {
    Q_OBJECT
public:
    TMailDialog(const data::TMailAccountSettings& Settings, bool PasswordRemembered, QWidget* Parent = nullptr);

    QLineEdit* ToEdit = nullptr;
    QLineEdit* SubjectEdit = nullptr;
    QPlainTextEdit* MessageEdit = nullptr;
    QComboBox* FormatBox = nullptr;
    QLineEdit* ServerEdit = nullptr;
    QSpinBox* PortEdit = nullptr;
    QComboBox* SecurityBox = nullptr;
    QLineEdit* IdentEdit = nullptr;
    QLineEdit* EMailEdit = nullptr;
    QLineEdit* PasswordEdit = nullptr;
    QCheckBox* RememberBox = nullptr;

    // The account and message as entered.
    data::TMailAccountSettings Settings() const;
    TMailMessage Message() const;
    // The attached format's extension (".pdf" ...).
    QString Extension() const;

    // Asks whether the plain connection may be used with Server; tests
    // replace it. The default shows a warning question.
    static std::function<bool(const QString& Server)> ConfirmPlain;

protected:
    void accept() override;

private:
    int FLastSecurity = 0;
};

// The account that SendReportMail takes from the settings.
TMailAccount AccountOf(const data::TMailAccountSettings& Settings);

// The whole e-mail of Report: settings, dialog, export, sending with progress.
void EmailReport(frx::TfrxReport& Report);

// Exports Report in the format of Extension and sends it: the routine behind
// the dialog, on a worker thread with a progress window when Interactive.
// "" when sent, else the reason.
std::string ExportAndSend(frx::TfrxReport& Report, const TMailAccount& Account, const TMailMessage& Message,
                          const QString& Extension, bool Interactive);

// Installs the preview's e-mail button on Report: TDM::DoEmail.
void InstallMailButton(frx::TfrxReport& Report);

} // namespace reports
