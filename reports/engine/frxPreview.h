#pragma once
// The preview window of a prepared report: pages one under the other, zoom,
// page moves, print, and the export and e-mail buttons whose handlers the
// report's owner installs.

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QScrollArea;

namespace frx {

class TfrxReport;
class TfrxPreviewPages;

class TfrxPreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit TfrxPreviewForm(TfrxReport& Report, QWidget* Parent = nullptr);
    ~TfrxPreviewForm() override;

    // 1 = 100 %.
    double Zoom() const { return FZoom; }
    void SetZoom(double Zoom);
    void ZoomToWidth();
    void ZoomToPage();
    // The page shown at the top, 0-based.
    int PageNo() const;
    void SetPageNo(int Page);
    int PageCount() const;

    QAction* PrintAction = nullptr;
    QAction* ExportAction = nullptr;
    QAction* MailAction = nullptr;
    QAction* ZoomInAction = nullptr;
    QAction* ZoomOutAction = nullptr;
    QAction* FirstAction = nullptr;
    QAction* PriorAction = nullptr;
    QAction* NextAction = nullptr;
    QAction* LastAction = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void UpdateLabels();
    TfrxReport& R;
    double FZoom = 1;
    int FFit = 1; // 0: zoom as set, 1: page width, 2: whole page
    bool FRefitting = false;
    QScrollArea* FScroll = nullptr;
    TfrxPreviewPages* FPages = nullptr;
    QLabel* FPageLabel = nullptr;
    QComboBox* FZoomBox = nullptr;
};

} // namespace frx
