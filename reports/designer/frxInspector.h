#pragma once
// The designer's object inspector: the registered properties of the selected
// object, grouped by their dotted names (Font, Frame, sub-objects such as a
// drafting shape and its items), each with the editor of its type: a check
// box for Booleans, a spin box for integers, a line for real numbers and
// texts, a list for enumerations by name, a colour line with the colour
// dialog, the font dialog on the Font group, check lists for sets (the frame
// lines), picture load and clear, and the report's data sets and their
// fields. Every change goes through the designer document; a refused value
// shows why and the editor goes back to the stored value.

#include <QString>
#include <QWidget>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class QComboBox;

namespace frx {

class TfrxDesignerDoc;
class TfrxComponent;
struct TfrxPropInfo;

class TfrxInspector : public QWidget {
    Q_OBJECT
public:
    explicit TfrxInspector(TfrxDesignerDoc& Doc, QWidget* Parent = nullptr);

    // Shows the first selected object (the page when nothing is selected);
    // rebuilt when that object changes, values refreshed otherwise.
    void Refresh();
    TfrxComponent* Object() const { return FObject; }
    // The editor of a property (objectName = the property's name), for tests.
    QWidget* Editor(const QString& PropName) const;

    // Reports a refused value (the window shows it); unset: a message box.
    std::function<void(const QString& Message)> OnError;
    // Opens the memo editor on a text (the window installs it).
    std::function<void(TfrxComponent* Object)> OnEditText;
    // Where the picture file dialog would run (tests give the file); unset:
    // the dialog.
    std::function<QString()> ChoosePictureFile;
    // A picture file over the engine's pixel cap or unreadable: false with Error.
    static bool LoadPictureFile(const QString& FileName, QString& Value, QString& Error);

private:
    void Rebuild();
    void LoadValues();
    QWidget* MakeEditor(const TfrxPropInfo& P);
    QTreeWidgetItem* GroupItem(const QString& Path);
    bool Apply(const QString& Name, const QString& Value);
    void Fail(const QString& Message);
    QString Value(const QString& Name) const;

    TfrxDesignerDoc& D;
    TfrxComponent* FObject = nullptr;
    QString FClass;
    QComboBox* FObjects = nullptr;
    QTreeWidget* FTree = nullptr;
    bool FLoading = false;
};

} // namespace frx
