#pragma once
// The report model: a report holds pages, a page holds bands, a band holds
// views. Places and sizes are in report units (96 per inch); paper and margins
// in millimetres. Every class is made through the class registry
// (frxRegistry.h), which also lists the published properties that templates and
// the designer read and write.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPicture>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QPainter;
class QTextDocument;

namespace frx {

inline constexpr double UnitsPerInch = 96.0;
inline constexpr double UnitsPerMm = 96.0 / 25.4;

class TfrxReport;
class TfrxReportPage;
class TfrxBand;
class TfrxDataSet;

// Errors of a preparation, a template or a prepared-report file.
class EfrxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fonts named by templates resolve to fixed installed families, so that a
// layout measures the same on every machine (Arial: Liberation Sans, Tahoma:
// DejaVu Sans ...). Unknown names are kept.
QString ResolveFontFamily(const QString& name);
// A font of the given family (resolved), size in points and style.
QFont MakeFont(const QString& family, double pointSize, bool bold = false, bool italic = false,
               bool underline = false);

class TfrxComponent {
public:
    TfrxComponent() = default;
    virtual ~TfrxComponent();
    virtual QString ClassName() const = 0;
    // A copy of this object's own properties, without parent and children.
    virtual std::unique_ptr<TfrxComponent> Clone() const = 0;
    // Takes the properties of an object of the same class (parent and
    // children stay).
    virtual void Assign(const TfrxComponent& Source) = 0;

    QString Name;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    void SetBounds(double ALeft, double ATop, double AWidth, double AHeight)
    {
        Left = ALeft;
        Top = ATop;
        Width = AWidth;
        Height = AHeight;
    }

    TfrxComponent* Parent() const { return FParent; }
    const std::vector<std::unique_ptr<TfrxComponent>>& Objects() const { return FObjects; }
    // Takes ownership; Child's parent becomes this.
    TfrxComponent* AddChild(std::unique_ptr<TfrxComponent> Child);
    std::unique_ptr<TfrxComponent> RemoveChild(TfrxComponent* Child);
    void ClearChildren() { FObjects.clear(); }
    // The report this component belongs to (nullptr when it is not in one).
    virtual TfrxReport* Report() const;
    // This component and all below it, depth first.
    void AllObjects(std::vector<TfrxComponent*>& List);
    // The object of that name below this one (case-blind), or nullptr.
    TfrxComponent* FindObject(const QString& AName) const;

protected:
    TfrxComponent(const TfrxComponent& o) { CopyOwn(o); }
    TfrxComponent& operator=(const TfrxComponent& o)
    {
        if (this != &o)
            CopyOwn(o);
        return *this;
    }

private:
    void CopyOwn(const TfrxComponent& o)
    {
        Name = o.Name;
        Left = o.Left;
        Top = o.Top;
        Width = o.Width;
        Height = o.Height;
    }
    TfrxComponent* FParent = nullptr;
    std::vector<std::unique_ptr<TfrxComponent>> FObjects;
};

// The three overrides every concrete class needs.
#define FRX_COMPONENT(T)                                                                       \
    static QString StaticClassName() { return QStringLiteral(#T); }                            \
    QString ClassName() const override { return QStringLiteral(#T); }                          \
    std::unique_ptr<frx::TfrxComponent> Clone() const override                                \
    {                                                                                          \
        return std::unique_ptr<frx::TfrxComponent>(new T(*this));                              \
    }                                                                                          \
    void Assign(const frx::TfrxComponent& Source) override                                    \
    {                                                                                          \
        if (const T* s = dynamic_cast<const T*>(&Source); s && Source.ClassName() == ClassName()) \
            *this = *s;                                                                        \
    }

// Frame lines of a view.
enum TfrxFrameLine { ftLeft = 1, ftRight = 2, ftTop = 4, ftBottom = 8 };
enum TfrxFrameStyle { fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble };
struct TfrxFrame {
    int Typ = 0; // ftLeft | ftRight | ftTop | ftBottom
    QColor Color = Qt::black;
    double Width = 1;
    TfrxFrameStyle Style = fsSolid;
};

// A printable object: place and size relative to its band.
class TfrxView : public TfrxComponent {
public:
    TfrxFrame Frame;
    QColor Color;         // fill; invalid: none
    bool Visible = true;
    bool Printable = true;
    // Set by whoever draws: paper (printer or export) or the designer's canvas.
    bool IsPrinting = false;
    bool IsDesigning = false;

    // The band holding this view (nullptr outside a band).
    TfrxBand* Band() const;
    // Draws at (OffsetX + Left × ScaleX, OffsetY + Top × ScaleY), ScaleX and
    // ScaleY being device pixels per report unit.
    virtual void Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY);
    // While a report is prepared: the printed copy reads its data (views of
    // other parts of the program; the engine's own views fill themselves).
    virtual void GetData(TfrxReport& Report);

protected:
    TfrxView() = default;
    TfrxView(const TfrxView&) = default;
    TfrxView& operator=(const TfrxView&) = default;
    QRectF DeviceRect(double ScaleX, double ScaleY, double OffsetX, double OffsetY) const;
    void DrawBackground(QPainter& Canvas, const QRectF& r);
    void DrawFrame(QPainter& Canvas, const QRectF& r, double ScaleX, double ScaleY);
};

enum TfrxHAlign { haLeft, haRight, haCenter, haBlock };
enum TfrxVAlign { vaTop, vaBottom, vaCenter };

class TfrxMemoView : public TfrxView {
public:
    FRX_COMPONENT(TfrxMemoView)
    TfrxMemoView();
    QString Text; // may hold expressions between [ ]
    QFont Font;
    QColor FontColor = Qt::black;
    TfrxHAlign HAlign = haLeft;
    TfrxVAlign VAlign = vaTop;
    bool WordWrap = true;
    bool AllowExpressions = true;
    double GapX = 2, GapY = 1;
    QString DataSetName; // with DataField: the text is that field's value
    QString DataField;
    QString URL;          // a link target
    void Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;
};

// A picture: a bitmap, or a vector picture with its size in 0.1 mm.
struct TfrxPicture {
    QImage Bitmap;
    QPicture Metafile;
    QSize MetafileSize; // 0.1 mm
    bool IsEmpty() const { return Bitmap.isNull() && MetafileSize.isEmpty(); }
    void Clear()
    {
        Bitmap = QImage();
        Metafile = QPicture();
        MetafileSize = QSize();
    }
    void SetBitmap(const QImage& Image)
    {
        Clear();
        Bitmap = Image;
    }
    void SetMetafile(const QPicture& Picture, QSize Size01mm)
    {
        Clear();
        Metafile = Picture;
        MetafileSize = Size01mm;
    }
    // Natural size in report units.
    QSizeF NaturalSize() const;
};

class TfrxPictureView : public TfrxView {
public:
    FRX_COMPONENT(TfrxPictureView)
    TfrxPicture Picture;
    bool Center = false;
    bool KeepAspectRatio = true;
    bool Stretched = true;
    bool AutoSize = false;
    QString DataSetName; // with DataField: a blob field holding an encoded picture
    QString DataField;
    void Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;
    // Loads an encoded picture (PNG, BMP, JPEG ...); false and cleared when it
    // cannot be read or is over the pixel cap.
    bool LoadFromBytes(const QByteArray& Bytes);
};

class TfrxRichView : public TfrxView {
public:
    FRX_COMPONENT(TfrxRichView)
    TfrxRichView();
    TfrxRichView(const TfrxRichView& o);
    TfrxRichView& operator=(const TfrxRichView& o);
    ~TfrxRichView() override;
    QString DataSetName; // with DataField: a blob field holding RTF
    QString DataField;
    double GapX = 2, GapY = 1;
    // Reads RTF into the text; false (text emptied) when it is not RTF.
    bool LoadFromBytes(const QByteArray& Rtf);
    QTextDocument& RichText() { return *FDoc; }
    const QTextDocument& RichText() const { return *FDoc; }
    void Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;

private:
    std::unique_ptr<QTextDocument> FDoc;
};

class TfrxLineView : public TfrxView {
public:
    FRX_COMPONENT(TfrxLineView)
    TfrxLineView() { Frame.Typ = ftLeft; }
    // From (Left, Top) to (Left + Width, Top + Height) with the frame's pen.
    void Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;
};

enum TfrxShapeKind { skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2 };
class TfrxShapeView : public TfrxView {
public:
    FRX_COMPONENT(TfrxShapeView)
    TfrxShapeKind Shape = skRectangle;
    double Curve = 2;
    void Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;
};

// ---- bands ---------------------------------------------------------------
class TfrxBand : public TfrxComponent {
public:
    bool Visible = true;
    TfrxReportPage* Page() const;

protected:
    TfrxBand() = default;
    TfrxBand(const TfrxBand&) = default;
    TfrxBand& operator=(const TfrxBand&) = default;
};

class TfrxReportTitle : public TfrxBand {
public:
    FRX_COMPONENT(TfrxReportTitle)
};
class TfrxPageHeader : public TfrxBand {
public:
    FRX_COMPONENT(TfrxPageHeader)
    bool PrintOnFirstPage = true;
};
class TfrxPageFooter : public TfrxBand {
public:
    FRX_COMPONENT(TfrxPageFooter)
    bool PrintOnFirstPage = true;
    bool PrintOnLastPage = true;
};
class TfrxReportSummary : public TfrxBand {
public:
    FRX_COMPONENT(TfrxReportSummary)
};

class TfrxDataBand : public TfrxBand {
public:
    QString DataSetName;
    int Columns = 1;         // records side by side, left to right
    double ColumnWidth = 0;  // units; 0: the band's width divided by Columns
    double ColumnGap = 0;
    int RowCount = 0;        // with no data set: that many copies
    bool PrintIfDetailEmpty = true;

protected:
    TfrxDataBand() = default;
    TfrxDataBand(const TfrxDataBand&) = default;
    TfrxDataBand& operator=(const TfrxDataBand&) = default;
};
class TfrxMasterData : public TfrxDataBand {
public:
    FRX_COMPONENT(TfrxMasterData)
};
// Prints under each record of the master band above it the records of its own
// data set whose MasterField equals the master record's field of that name.
class TfrxDetailData : public TfrxDataBand {
public:
    FRX_COMPONENT(TfrxDetailData)
    QString MasterField;
};

enum TPrinterOrientation { poPortrait, poLandscape };

class TfrxReportPage : public TfrxComponent {
public:
    FRX_COMPONENT(TfrxReportPage)
    TfrxReportPage() { Name = QStringLiteral("Page1"); }
    double PaperWidth = 210, PaperHeight = 297; // mm, as for portrait
    double LeftMargin = 10, RightMargin = 10, TopMargin = 10, BottomMargin = 10;
    TPrinterOrientation Orientation = poPortrait;
    bool Visible = true;
    // Paper size as printed (orientation applied), mm.
    double PageWidthMm() const { return Orientation == poLandscape ? PaperHeight : PaperWidth; }
    double PageHeightMm() const { return Orientation == poLandscape ? PaperWidth : PaperHeight; }
    // Printable area in units.
    double PrintableWidth() const { return (PageWidthMm() - LeftMargin - RightMargin) * UnitsPerMm; }
    double PrintableHeight() const { return (PageHeightMm() - TopMargin - BottomMargin) * UnitsPerMm; }
    void SetSizeFromPaperSize(double WidthMm, double HeightMm);
    std::vector<TfrxBand*> Bands() const;
    TfrxReport* Report() const override;
    void SetReport(TfrxReport* r) { FReport = r; }

private:
    TfrxReport* FReport = nullptr;
};

} // namespace frx
