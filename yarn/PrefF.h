#pragma once
// TPrefFrom: the default folders, the data folder (the root of the user's
// designs) and the yarn folder. OK stores both in "Vexo.ini", the yarn folder
// as a path relative to the data folder; "Annuler" changes nothing.
#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace yarn {

// Folder as a path relative to Base ("Yarns", "../Yarns", "." for Base itself).
std::string RelativeFolder(const std::string& Base, const std::string& Folder);

class TPrefFrom : public QDialog {
public:
    explicit TPrefFrom(QWidget* parent = nullptr);
    // The two folders from the settings file.
    void FormCreate();
    // DataFolder, YarnFolderName and their keys take the chosen folders, then
    // the dialog closes.
    void OKClick();

    QLineEdit* DEMain = nullptr;
    QLineEdit* DEYarns = nullptr;
    QToolButton* DEMainBrowse = nullptr;
    QToolButton* DEYarnsBrowse = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    void Browse(QLineEdit* Edit);
};

} // namespace yarn
