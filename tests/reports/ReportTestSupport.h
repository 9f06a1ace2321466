#pragma once
// Helpers of the report tests: reports built through the class registry, and
// poppler's command-line tools run on exported PDF files.

#include "reports/engine/frxClass.h"
#include "reports/engine/frxDataSet.h"
#include "reports/engine/frxRegistry.h"
#include "reports/engine/frxReport.h"

#include <QColor>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace reporttest {

// Runs a program and returns its standard output ("" when it failed).
inline QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The page count that pdfinfo reads from a PDF file (0 when unreadable).
inline int PdfPageCount(const QString& file)
{
    const QString info = Run(QStringLiteral("pdfinfo"), {file});
    for (const QString& line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return 0;
}

// The first page of a PDF file at 96 dpi, rendered by pdftoppm into Stem.png
// (a null image when it failed).
inline QImage PdfFirstPage(const QString& pdf, const QString& Stem)
{
    Run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, Stem});
    return QImage(Stem + QStringLiteral(".png"));
}

// The colour of record i of the colour-library report.
inline QColor RecordColour(int i)
{
    return QColor::fromHsv((i * 37) % 360, 200 + (i % 4) * 15, 120 + (i % 5) * 30);
}

// A report shaped like the colour-library report: a page header with the date,
// a master band of 3 columns 222 wide with "[Cell]" and a picture, a footer
// "Page [PAGE#] of [TOTALPAGES#]".
struct ColourLibraryReport {
    frx::TfrxReport Report;
    frx::TfrxUserDataSet Colours;
    frx::TfrxMemoView* Cell = nullptr;
    frx::TfrxPictureView* Tile = nullptr;
    frx::TfrxMemoView* PageText = nullptr;

    explicit ColourLibraryReport(int count)
    {
        using namespace frx;
        Colours.UserName = QStringLiteral("ColorXDataset");
        Colours.RangeEndCount = count;
        Report.AddDataSet(&Colours);
        TfrxReportPage* page = Report.AddPage();
        auto* header = frxCreateObject<TfrxPageHeader>(page, QStringLiteral("PageHeader1"));
        header->Top = 0;
        header->Width = page->PrintableWidth();
        header->Height = 60;
        auto* date = frxCreateObject<TfrxMemoView>(header, QStringLiteral("Memo2"));
        date->SetBounds(0, 10, 300, 20);
        date->Text = QStringLiteral("Date : [DATE]");
        auto* master = frxCreateObject<TfrxMasterData>(page, QStringLiteral("MasterData1"));
        master->Top = 100;
        master->Height = 60;
        master->Width = page->PrintableWidth();
        master->Columns = 3;
        master->ColumnWidth = 222;
        master->DataSetName = Colours.UserName;
        Cell = frxCreateObject<TfrxMemoView>(master, QStringLiteral("Memo1"));
        Cell->SetBounds(0, 0, 150, 22);
        Cell->Text = QStringLiteral("[Cell]");
        Tile = frxCreateObject<TfrxPictureView>(master, QStringLiteral("Picture1"));
        Tile->SetBounds(150, 5, 50, 50);
        Tile->KeepAspectRatio = false;
        auto* footer = frxCreateObject<TfrxPageFooter>(page, QStringLiteral("PageFooter1"));
        footer->Top = 200;
        footer->Height = 30;
        footer->Width = page->PrintableWidth();
        PageText = frxCreateObject<TfrxMemoView>(footer, QStringLiteral("Memo3"));
        PageText->SetBounds(400, 5, 300, 20);
        PageText->HAlign = haRight;
        PageText->Text = QStringLiteral("Page [PAGE#] of [TOTALPAGES#]");

        Report.OnGetValue = [this](const QString& name, QVariant& value) {
            if (name.compare(QLatin1String("Cell"), Qt::CaseInsensitive) == 0)
                value = QStringLiteral("Colour %1").arg(Colours.RecNo() + 1, 4, 10, QLatin1Char('0'));
        };
        Report.OnBeforePrint = [this](TfrxComponent* sender) {
            auto* pic = dynamic_cast<TfrxPictureView*>(sender);
            if (pic && pic->Band() && pic->Band()->Name == QLatin1String("MasterData1")) {
                QImage tile(10, 10, QImage::Format_RGB32);
                tile.fill(RecordColour(Colours.RecNo()));
                pic->Picture.SetBitmap(tile);
            }
        };
    }
};

// Records the texts a picture draws and where (the base line's left end).
class TextRecorder : public QPaintDevice {
public:
    struct Engine : QPaintEngine {
        std::vector<std::pair<QPointF, QString>> Texts;
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& t) override { Texts.emplace_back(p, t.text()); }
        Type type() const override { return QPaintEngine::User; }
    };
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return 2000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }
    mutable Engine engine;
};

} // namespace reporttest
