#pragma once
// The report designer. TfrxDesigner is the component an owner keeps (the data
// module's frxDesigner1): its open and save folders and its OnInsertObject
// event. TfrxDesignerForm is the window: page view with zoom, palette from the
// class registry, object inspector, memo editor, bands and page setup, and the
// file commands (new, open, save, save as, preview). Its texts come from the
// engine's resources; its window state is kept in the report's settings file.

#include "reports/designer/frxDesignerDoc.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QScrollArea;
class QToolBox;

namespace frx {

class TfrxReport;
class TfrxDesignerPage;
class TfrxInspector;

class TfrxDesigner {
public:
    TfrxDesigner();
    ~TfrxDesigner();
    TfrxDesigner(const TfrxDesigner&) = delete;
    TfrxDesigner& operator=(const TfrxDesigner&) = delete;

    QString OpenDir; // where Open starts
    QString SaveDir; // where Save As starts
    // After each insertion of an object, with the new object.
    std::function<void(TfrxComponent* Object)> OnInsertObject;

    // The designer the reports use: the last one made that still lives.
    static TfrxDesigner* Default();
};

// Opens the designer window on Report and returns once it is closed. The
// folders and the insert event come from TfrxDesigner::Default() when there
// is one.
void DesignReport(TfrxReport& Report, QWidget* Parent = nullptr);

class TfrxDesignerForm : public QMainWindow {
    Q_OBJECT
public:
    TfrxDesignerForm(TfrxReport& Report, TfrxDesigner* Designer, QWidget* Parent = nullptr);
    ~TfrxDesignerForm() override;

    TfrxDesignerDoc& Doc() { return *FDoc; }
    TfrxDesignerPage* PageView() const { return FPage; }
    TfrxInspector* Inspector() const { return FInspector; }
    QToolBox* Palette() const { return FPalette; }

    // The file commands. Open and Save as ask for a name when FileName is
    // empty. Each returns false when nothing was done.
    bool FileNew();
    bool FileOpen(const QString& FileName = {});
    bool FileSave();
    bool FileSaveAs(const QString& FileName = {});
    void FilePreview();
    // With unsaved changes: asks whether to save them; false when the user
    // cancels (or a save fails).
    bool CheckModified();
    // How the question is asked (tests answer it): Save, Discard or Cancel.
    std::function<int()> AskSave;
    // Messages go here (tests collect them); unset: a message box.
    std::function<void(const QString& Message)> OnMessage;

    // The memo editor on a memo; OK sets its text.
    void EditMemo(TfrxComponent* Memo);
    // The settings of a band (data set, columns and width of a data band,
    // master field of a detail band) and of the page (paper, orientation,
    // margins).
    void EditBand(TfrxComponent* Band);
    void EditPage();
    // Where the three dialogs would run modally, they go here instead (tests
    // fill them and accept); unset: exec.
    std::function<void(QDialog& Dialog)> MemoEditorHook, BandEditorHook, PageSetupHook;
    // Where the preview window would open on the prepared report (tests).
    std::function<void(TfrxReport& Report)> PreviewHook;

    QAction *NewAction = nullptr, *OpenAction = nullptr, *SaveAction = nullptr, *SaveAsAction = nullptr,
            *PreviewAction = nullptr, *PageSetupAction = nullptr, *CloseAction = nullptr;
    QAction *CopyAction = nullptr, *CutAction = nullptr, *PasteAction = nullptr, *DeleteAction = nullptr,
            *SelectAllAction = nullptr, *FrontAction = nullptr, *BackAction = nullptr;
    QAction *ZoomInAction = nullptr, *ZoomOutAction = nullptr, *GridAction = nullptr, *BandSettingsAction = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildActions();
    void BuildPalette();
    void DocChanged();
    void UpdateCaption();
    void Message(const QString& Text);
    void LoadState();
    void SaveState();
    QString StartDir(bool ForSave) const;

    TfrxReport& R;
    TfrxDesigner* FDesigner;
    std::unique_ptr<TfrxDesignerDoc> FDoc;
    TfrxDesignerPage* FPage = nullptr;
    QScrollArea* FScroll = nullptr;
    TfrxInspector* FInspector = nullptr;
    QToolBox* FPalette = nullptr;
    QComboBox* FZoomBox = nullptr;
    QLabel* FPosLabel = nullptr;
    bool FInChange = false;
};

} // namespace frx
