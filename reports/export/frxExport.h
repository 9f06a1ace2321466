#pragma once
// Exporters of prepared reports: each writes the prepared pages of a report to
// FileName in its own format. Every file is written to a temporary file and
// renamed over the old one only when complete, so a failed export leaves the
// old file. The pages are prepared first when the report holds none.

#include <QString>

#include <memory>

namespace frx {

class TfrxReport;

class TfrxCustomExportFilter {
public:
    virtual ~TfrxCustomExportFilter();
    QString FileName;
    // Why the last export failed (names the file; never empty after a failure).
    QString Errors;
    // The file-name extension of the format, lower case with the dot.
    virtual QString DefaultExt() const = 0;
    // False with Errors set.
    bool Export(TfrxReport& Report);
    // Pixels per inch of the picture exporters and of the pictures that the
    // text formats carry.
    double Resolution = 96;

protected:
    virtual bool DoExport(const TfrxReport& Report) = 0;
};

// PDF with real text; document information and XMP metadata.
class TfrxPDFExport : public TfrxCustomExportFilter {
public:
    QString DefaultExt() const override { return QStringLiteral(".pdf"); }
    QString Title;   // empty: the report's title or name
    QString Author;
    QString Subject;
    QString Creator;
    bool Outline = false;
    bool Background = false;
    bool PrintOptimized = false;

protected:
    bool DoExport(const TfrxReport& Report) override;
};

// Rich text: each text in a frame at its place, pictures as PNG.
class TfrxRTFExport : public TfrxCustomExportFilter {
public:
    QString DefaultExt() const override { return QStringLiteral(".rtf"); }

protected:
    bool DoExport(const TfrxReport& Report) override;
};

// Positioned page blocks; pictures as PNG files beside the page file.
class TfrxHTMLExport : public TfrxCustomExportFilter {
public:
    QString DefaultExt() const override { return QStringLiteral(".htm"); }

protected:
    bool DoExport(const TfrxReport& Report) override;
};

// One picture per page: FileName for the first page, "<name>_<n><ext>" for
// page n after it.
class TfrxImageExport : public TfrxCustomExportFilter {
public:
    int JpegQuality = 90;
    // The file of page Index (0-based).
    QString PageFileName(int Index) const;

protected:
    bool DoExport(const TfrxReport& Report) override;
    virtual const char* MimeType() const = 0;
};
class TfrxBMPExport : public TfrxImageExport {
public:
    QString DefaultExt() const override { return QStringLiteral(".bmp"); }

protected:
    const char* MimeType() const override { return "image/bmp"; }
};
class TfrxJPEGExport : public TfrxImageExport {
public:
    QString DefaultExt() const override { return QStringLiteral(".jpg"); }

protected:
    const char* MimeType() const override { return "image/jpeg"; }
};
class TfrxTIFFExport : public TfrxImageExport {
public:
    QString DefaultExt() const override { return QStringLiteral(".tif"); }

protected:
    const char* MimeType() const override { return "image/tiff"; }
};
class TfrxGIFExport : public TfrxImageExport {
public:
    QString DefaultExt() const override { return QStringLiteral(".gif"); }

protected:
    const char* MimeType() const override { return "image/gif"; }
};

// A SpreadsheetML 2003 workbook: one worksheet per page, texts in rows and
// columns by their places.
class TfrxXLSExport : public TfrxCustomExportFilter {
public:
    QString DefaultExt() const override { return QStringLiteral(".xls"); }

protected:
    bool DoExport(const TfrxReport& Report) override;
};

// The prepared pages in the engine's own XML format.
class TfrxXMLExport : public TfrxCustomExportFilter {
public:
    QString DefaultExt() const override { return QStringLiteral(".xml"); }

protected:
    bool DoExport(const TfrxReport& Report) override;
};

// Comma-separated values (RFC 4180, UTF-8): texts in rows and columns by
// their places, page after page.
class TfrxCSVExport : public TfrxCustomExportFilter {
public:
    QString DefaultExt() const override { return QStringLiteral(".csv"); }
    QChar Separator = QLatin1Char(',');

protected:
    bool DoExport(const TfrxReport& Report) override;
};

// Plain UTF-8 text: the texts of each page in reading order, a form feed
// between pages.
class TfrxSimpleTextExport : public TfrxCustomExportFilter {
public:
    QString DefaultExt() const override { return QStringLiteral(".txt"); }

protected:
    bool DoExport(const TfrxReport& Report) override;
};

// OpenDocument text: texts in frames at their places, pictures as PNG.
class TfrxODTExport : public TfrxCustomExportFilter {
public:
    QString DefaultExt() const override { return QStringLiteral(".odt"); }

protected:
    bool DoExport(const TfrxReport& Report) override;
};

// OpenDocument spreadsheet: one table per page, texts by their places.
class TfrxODSExport : public TfrxCustomExportFilter {
public:
    QString DefaultExt() const override { return QStringLiteral(".ods"); }

protected:
    bool DoExport(const TfrxReport& Report) override;
};

// The exporter for a file-name extension (any case, with the dot), or none.
std::unique_ptr<TfrxCustomExportFilter> ExportFilterForExtension(const QString& Extension);

} // namespace frx
